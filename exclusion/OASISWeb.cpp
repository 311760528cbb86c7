#include "exclusion/OASISWeb.h"

using namespace Qt::StringLiterals;

namespace {
OASISWeb *g_window = nullptr;
}

OASISWeb::OASISWeb(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"OASISWeb"_s);
    setWindowTitle(u"OASIS"_s);
}

OASISWeb *OASISWeb::instance()
{
    if (!g_window)
        g_window = new OASISWeb;
    return g_window;
}
