/*
 * Prepares the process, creates the Qt application and runs the station.
 */
#include "app/Main.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    app::prepareStationProcess();
    QApplication application(argc, argv);
    return app::runStation();
}
