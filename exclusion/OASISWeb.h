#pragma once

#include <QWidget>

// The exclusion-query window. The load shows it without waiting when the query is switched on,
// so the register's start page is ready before the first check.
class OASISWeb : public QWidget {
    Q_OBJECT

public:
    explicit OASISWeb(QWidget *parent = nullptr);
    static OASISWeb *instance(); // created on first use
};
