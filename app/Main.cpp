#include "app/Main.h"

#include "app/cMain.h"
#include "app/start.h"
#include "exclusion/OASISWeb.h"

void Main()
{
    auto *window = new start;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->Form_Load();
}

void EndMain()
{
    // The query window reads the main window's settings: it goes first.
    OASISWeb::destroyInstance();
    delete start::instance();
    delete cMain::instance();
}
