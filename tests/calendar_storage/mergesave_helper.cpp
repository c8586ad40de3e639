// A process that merge-saves a calendar, for the test that kills it part way: it loads the
// calendars folder, adds an event, lets "another device" replace the calendar file by a rename,
// says "saving" on standard output and saves, which merges. Arguments: the calendars folder,
// a private folder, the calendar's name and the other device's version of it.
#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "support/storagehost.h"
#include "support/storagewaits.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

using namespace velmora;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const QString folder = args.at(1);
    const QString icsfilename = args.at(3);
    testing::StorageHost host(args.at(2));
    host.settings()->setValue(QStringLiteral("calendarsfolder"), folder);
    if (!testing::runFolderOpAndWait(host.storage(), FolderOp::Load))
        return 3;
    EventData added;
    added.uid = QStringLiteral("ours-new");
    added.calendar = icsfilename;
    added.summary = QStringLiteral("Added before the kill");
    add_event_data(Edate(3, 1, 2026), added, host.tables());
    if (!QFile::rename(args.at(4), QDir(folder).filePath(icsfilename + QStringLiteral(".incoming")))
        || ::rename(QFile::encodeName(QDir(folder).filePath(icsfilename + QStringLiteral(".incoming"))).constData(),
                    QFile::encodeName(QDir(folder).filePath(icsfilename)).constData()) != 0)
        return 4;
    std::puts("saving");
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    if (!testing::runFolderOpAndWait(host.storage(), FolderOp::BackupAndSave))
        return 5;
    std::printf("saved %lld\n", static_cast<long long>(timer.elapsed()));
    std::fflush(stdout);
    return 0;
}
