// Velmora: a personal month calendar over plain .ics files.
#include "app/compose.h"
#include "app/prestart.h"
#include "calendar_storage/tables.h"
#include "platform/singleinstance.h"

#include <QDir>

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

int main(int argc, char *argv[])
{
    velmora::prestart_pc_tweaks();
    QGuiApplication qtApp(argc, argv);
    if (!velmora::distribution_facility_available())
        return 1;
    // One window per user: a later start hands its files to the running one and ends.
    const QStringList files = velmora::SingleInstance::absoluteArguments(qtApp.arguments().mid(1), QDir::currentPath());
    velmora::SingleInstance instance;
    if (instance.handToRunning(files))
        return 0;
    if (!instance.listen() && instance.handToRunning(files))
        return 0; // another start won the moment
    // The calendars, made before and gone after everything that reads them.
    velmora::CalendarTables tables;
    const auto program = velmora::compose(velmora::locate_app_folders(), tables);
    QObject::connect(&instance, &velmora::SingleInstance::activated, program.get(),
                     [composition = program.get()](const QStringList &later) { composition->activate(later); });
    if (!program->velmora().buildAndStart())
        return 1;
    program->files()->open(files);
    return qtApp.exec();
}
