// Velmora: a personal month calendar over plain .ics files.
#include "app/compose.h"
#include "app/prestart.h"
#include "calendar_storage/tables.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

int main(int argc, char *argv[])
{
    velmora::prestart_pc_tweaks();
    QGuiApplication qtApp(argc, argv);
    if (!velmora::distribution_facility_available())
        return 1;
    // The calendars, made before and gone after everything that reads them.
    velmora::CalendarTables tables;
    const auto program = velmora::compose(velmora::locate_app_folders(), tables);
    if (!program->velmora().buildAndStart())
        return 1;
    return qtApp.exec();
}
