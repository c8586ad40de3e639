#include "storage.h"

#include "calendar_storage/hangless.h"
#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/pcfiles.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "common/popupinterface.h"
#include "settings/settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <thread>

namespace velmora {

const QString CalendarsStorage::detailsText = QStringLiteral(
    "\n\n\n[H2]Details[/H2]\n\nThis app creates and uses calendars formatted per the iCalendar standard and stores them "
    "in a folder as portable ICS files with extension .ics.  Calendar [i]loads[/i] combine all the .ics files in this "
    "folder, and calendar [i]saves[/i] update all changed .ics files there after creating backup copies.\n\nTo share "
    "your calendars with other programs and devices, simply sync or manually copy .ics files to or from your chosen "
    "calendars folder.  Some other calendar apps may require imports or exports for ICS files, but this app uses them "
    "directly on all platforms.");

const QString CalendarsStorage::cautionText = QStringLiteral(
    "\n\n\n[u][H2]Caution[/H2][/u]: save sans prior-folder access\n\nThe external calendars folder to which your "
    "changed calendars correspond is no longer accessible.\n\n[i]Proceeding[/i] with this save by choosing a new folder "
    "in the following chooser will result in only your changed calendars being saved to the new folder, and the app's "
    "GUI will not be reloaded to reflect the new folder's contents.  You may have to reconcile prior/new folder "
    "differences manually after the save.\n\n[i]Cancelling[/i] this save in the following chooser will avoid folder "
    "and GUI skew but will not save your calendar changes.  If you removed app permissions or deleted or renamed your "
    "folder since this app was started, you may wish to undo your mods now and retry the save.");

CalendarsStorage::CalendarsStorage(PopupInterface &popups, AppSettings &settings, CalendarTables &tables,
                                   int maxbackups, QObject *parent)
    : QObject(parent), maxbackups(maxbackups), m_popups(popups), m_settings(settings), m_tables(tables)
{
}

CalendarsStorage::~CalendarsStorage() = default;

namespace {

// Changed calendars in table order.
QStringList changedCalendarNames(CalendarTables &tables)
{
    QStringList names;
    for (const auto &[name, tree] : tables.calendars) {
        const bool *dirty = tables.dirty.find(name);
        if (dirty && *dirty)
            names << name;
    }
    return names;
}

// A VCALENDAR must hold a component: a calendar without events gets one that says so.
void ensureCalendarHasEvent(ics::Document &calendar, const QString &icsfilename)
{
    if (!calendar.root().walk("VEVENT").isEmpty())
        return;
    calendar.root().appendSubcomponent(new_vevent(
        ics_unique_id() + QLatin1Char('-') + icsfilename, APPNAME + QStringLiteral("-generated event"), std::nullopt,
        QStringLiteral("Required sole event generated.\n\nYou can delete this event at any time by tapping it within "
                       "the app.\n\nTo completely remove this event's calendar, delete its \".ics\" file from your "
                       "calendars folder."),
        QString()));
}

} // namespace

void CalendarsStorage::clear_calendar_and_event_tables()
{
    m_tables.clear();
}

void CalendarsStorage::ask_calendars_folder_info(std::function<void()> nextop, bool forcedask, FolderOp rawnextop)
{
    QString details;
    QString caution;
    if (!folder_details_shown) {
        folder_details_shown = true;
        details = detailsText;
    }
    if (any_file_ops_since_empty && rawnextop == FolderOp::BackupAndSave)
        caution = cautionText;
    const QString reason = forcedask ? QStringLiteral("You have asked to change the calendars folder")
                                     : QStringLiteral("This app does not have access to a calendars-storage folder");
    // No suggestion where the platform has no suggested folder (Android).
    const QString suggested = platform().RunningOnAndroid || default_calendar_folder_path().isEmpty()
        ? QString()
        : QStringLiteral("For convenience, a %1 subfolder in your home folder is available as a suggested default.")
              .arg(APPNAME);
    m_popups.info_message(QStringLiteral("[b]Calendar folder selection[/b]\n\n%1.  In the next screen, please select the "
                                     "folder to be used for storing your calendar files.\n\nYou can select any folder "
                                     "that you can access on your device, including one that is part of content you "
                                     "normally sync with other devices.  %2%3%4")
                          .arg(reason, suggested, details, caution),
                      false, false, std::move(nextop));
}

void CalendarsStorage::no_calendar_files_message(const QString &folderPathOrUri)
{
    any_file_ops_since_empty = false;
    m_popups.info_message(QStringLiteral(
                          "[b]No calendars in folder[/b]\n\n....%1\n\nIf you are using this folder for the first time, "
                          "either:\n\n1) Add a [i]first calendar[/i] to this folder now using the main menu's New "
                          "Calendar, and use its Save Calendars to create the new calendar's file when desired.\n\n2) "
                          "Copy [i]existing calendar files[/i] to this folder, and load them by either restarting this "
                          "app or changing to the same folder again in the Settings screen.\n\nTo use a different "
                          "folder altogether, see Settings.")
                          .arg(escapeBracketMarkup(folderPathOrUri)));
}

void CalendarsStorage::parse_one_ics_file(QIODevice &stream, const QString &icsfilebasename)
{
    parseOneIcsFile(stream, icsfilebasename, m_tables);
    any_file_ops_since_empty = true;
}

bool CalendarsStorage::failedAtLoad(const QString &icsfilename) const
{
    return std::any_of(m_failedAtLoad.cbegin(), m_failedAtLoad.cend(), [&icsfilename](const auto &failure) {
        return failure.first.compare(icsfilename, Qt::CaseInsensitive) == 0;
    });
}

QString CalendarsStorage::loadFailuresMessage(const QList<QPair<QString, QString>> &failures)
{
    QStringList names;
    QStringList reasons;
    for (const auto &[name, reason] : failures) {
        names << name;
        reasons << QStringLiteral("  ") + escapeBracketMarkup(name + QStringLiteral(": ") + reason);
    }
    return QStringLiteral("[b]Some files not loaded[/b]\n\nThe following ICS files had loading errors and were "
                          "skipped:\n\n  %1\n\n%2\n\nThese files's events will not be shown.")
        .arg(escapeBracketMarkup(fileNameListText(names)), reasons.join(QLatin1Char('\n')));
}

void CalendarsStorage::on_selection(const QString &pickedPath, FolderOp nextop)
{
    if (pickedPath.isEmpty())
        return;
    m_settings.update_and_save_settings({{QStringLiteral("calendarsfolder"), pickedPath}});
    emit calendarsFolderPicked(pickedPath);
    runFolderOp(nextop, pickedPath);
}

QString CalendarsStorage::folderDisplayText() const
{
    return pprintFolder(m_settings.text(QStringLiteral("calendarsfolder")));
}

namespace {
// A name that would leave the calendars folder, or that no file system takes as a file name.
bool unsafeCalendarName(const QString &name)
{
    if (name == QLatin1String(".ics") || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return true;
    const QString stem = name.chopped(ICS_FILE_EXTENSION.size());
    if (stem == QLatin1String(".") || stem == QLatin1String(".."))
        return true;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c == QChar(0x7f))
            return true;
    return false;
}
} // namespace

CalendarsStorage::AddCalendarOutcome CalendarsStorage::add_calendar(const QString &typed, const QString &folder)
{
    if (typed.isEmpty())
        return AddCalendarOutcome::EmptyName;
    QString name = typed;
    if (!name.endsWith(ICS_FILE_EXTENSION))
        name += ICS_FILE_EXTENSION;
    if (unsafeCalendarName(name))
        return AddCalendarOutcome::InvalidName;
    // Its backups put 23 characters before the name, and they must fit a file name too.
    if (name.toUtf8().size() > kMaxCalendarNameBytes)
        return AddCalendarOutcome::NameTooLong;
    if (m_tables.calendars.contains(name))
        return AddCalendarOutcome::AlreadyExists;
    // A file that did not load, or arrived after the load, is not in the tables; a new calendar
    // of its name would replace it at the next save.
    if (!folder.isEmpty() && calendar_file_exists(folder, name))
        return AddCalendarOutcome::FileInFolder;
    m_tables.calendars.insert(name, new_vcalendar());
    m_tables.dirty.insert(name, true);
    return AddCalendarOutcome::Added;
}

QString CalendarsStorage::addCalendarMessage(AddCalendarOutcome outcome)
{
    switch (outcome) {
    case AddCalendarOutcome::Added: return QStringLiteral("Calendar added: Save for file");
    case AddCalendarOutcome::EmptyName: return QStringLiteral("Calendar name empty: skipped");
    case AddCalendarOutcome::InvalidName: return QStringLiteral("Calendar name invalid: skipped");
    case AddCalendarOutcome::NameTooLong: return QStringLiteral("Calendar name too long: skipped");
    case AddCalendarOutcome::AlreadyExists: return QStringLiteral("Calendar already exists: skipped");
    case AddCalendarOutcome::FileInFolder: return QStringLiteral("Calendar file already in folder: skipped");
    }
    return {};
}

void CalendarsStorage::runFolderOp(FolderOp op, const QString &folder)
{
    if (op == FolderOp::Load)
        load_all_ics_files(folder);
    else
        backup_and_save_all_changed_ics_files(folder);
}

void CalendarsStorage::runOnWorker(std::function<void()> work, std::function<void()> done)
{
    QPointer<CalendarsStorage> self(this);
    std::thread([self, work = std::move(work), done = std::move(done)]() mutable {
        work();
        // Back to the GUI thread for everything that touches the screen.
        if (self)
            QMetaObject::invokeMethod(self.data(), std::move(done), Qt::QueuedConnection);
    }).detach();
}

void CalendarsStorage::backup_and_save_all_changed_ics_files(const QString &folderPathOrUri)
{
    QObject *blocker = m_popups.postBusyPopup(QStringLiteral("saving"), folderDisplayText());
    QPointer<QObject> guard(blocker);
    auto backupFails = std::make_shared<QStringList>();
    auto saveFails = std::make_shared<QStringList>();
    runOnWorker(
        [this, folderPathOrUri, backupFails, saveFails] {
            *backupFails = backup_all_changed_ics_files(folderPathOrUri);
            if (backupFails->isEmpty())
                *saveFails = save_all_changed_ics_files(folderPathOrUri);
        },
        [this, guard, backupFails, saveFails] {
            m_popups.finalizeBusyPopup(guard.data());
            if (!backupFails->isEmpty()) {
                m_popups.info_message(QStringLiteral("[b]Backups failed - all saves skipped[/b]\n\nErrors occurred while "
                                                 "backing up these ICS files:\n\n  %1\n\nDue to the errors, no saves "
                                                 "were performed.  Other files were backed up, and the prior versions "
                                                 "of all ICS files were retained.")
                                      .arg(escapeBracketMarkup(fileNameListText(*backupFails))));
            } else if (!saveFails->isEmpty()) {
                m_popups.info_message(QStringLiteral("[b]Saves failed - some files not saved[/b]\n\nErrors occurred while "
                                                 "saving these ICS files:\n\n  %1\n\nDue to the errors, these files' "
                                                 "saves were aborted, but all other files' saves were successful and "
                                                 "all ICS files were backed up.")
                                      .arg(escapeBracketMarkup(fileNameListText(*saveFails))));
            }
            emit saveFinished(*backupFails, *saveFails);
        });
}

QStringList CalendarsStorage::backup_all_changed_ics_files(const QString &folderPathOrUri)
{
    trace("Backing up to", folderPathOrUri);
    const QString backupsSubfolder = backups_get_subfolder(folderPathOrUri);
    if (backupsSubfolder.isEmpty())
        return {QStringLiteral("<Could not make backups folder>")};
    QStringList failed;
    for (const QString &icsfilename : changedCalendarNames(m_tables)) {
        try {
            const QStringList backups = backups_glob_dir(backupsSubfolder, icsfilename);
            for (const QString &prunee : backupsToPrune(backups, maxbackups)) {
                try {
                    backups_remove_file(prunee);
                } catch (const std::exception &) {
                    trace("Error while pruning: skipped", prunee);
                }
            }
            const QString backupname = backupNameFor(icsfilename, QDateTime::currentDateTime());
            backups_backup_file(folderPathOrUri, icsfilename, backupsSubfolder, backupname);
        } catch (const std::exception &e) {
            trace("Error while backing up: skipped", icsfilename, e.what());
            failed << icsfilename;
        }
    }
    return failed;
}

QStringList CalendarsStorage::save_all_changed_ics_files(const QString &folderPathOrUri)
{
    trace("Generating to", folderPathOrUri);
    QStringList failed;
    for (const QString &icsfilename : changedCalendarNames(m_tables)) {
        try {
            std::unique_ptr<ics::Document> *calendar = m_tables.calendars.find(icsfilename);
            if (!calendar || !*calendar)
                throw std::runtime_error("calendar not in memory");
            // A file that did not load holds something this program cannot read: never replace it.
            if (failedAtLoad(icsfilename))
                throw std::runtime_error("its file did not load and is kept as it is");
            ensureCalendarHasEvent(**calendar, icsfilename);
            save_one_ics_file(icsfilename, folderPathOrUri, (*calendar)->serialize());
            *m_tables.dirty.find(icsfilename) = false;
            any_file_ops_since_empty = true;
        } catch (const std::exception &e) {
            trace("Error while generating ICS file:", icsfilename, e.what());
            failed << icsfilename;
        }
    }
    return failed;
}

// ---------------------------------------------------------------- PCs

QString CalendarsStorage_PCs::default_calendar_folder_path() const
{
    return QDir::homePath();
}

void CalendarsStorage_PCs::run_with_calendars_folder(FolderOp nextop, bool forcedask)
{
    const QString prior = m_settings.calendarsfolder();
    trace("prior calendars folder:", prior);
    // A folder on an offline network drive may hang its listing: wait a quarter second at most.
    const bool accessible = !prior.isEmpty() && try_listdir_nohang(prior);
    if (accessible && !forcedask) {
        runFolderOp(nextop, prior);
        return;
    }
    ask_calendars_folder_info([this, nextop] { ask_calendars_folder(nextop); }, forcedask, nextop);
}

void CalendarsStorage_PCs::ask_calendars_folder(FolderOp nextop)
{
    emit folderChooserWanted(nextop);
}

void CalendarsStorage_PCs::load_all_ics_files(const QString &folder)
{
    trace("loading from", folder);
    if (folder.isEmpty())
        return;
    const FolderLister lister = folderLister();
    const std::optional<QStringList> listing = try_any_nohang(
        [lister, folder] { return std::optional<QStringList>(lister(folder)); }, kNohangWaitSeconds, std::nullopt);
    QStringList names;
    if (listing) {
        for (const QString &name : *listing)
            if (name.endsWith(ICS_FILE_EXTENSION))   // case-sensitive: Work.ICS is not a calendar here
                names << name;
    }
    if (names.isEmpty())
        no_calendar_files_message(folder);
    // The tables are empty from here on; freeing the previous calendars' memory is left to the
    // worker, so a reload of a large folder does not stall the window.
    auto previous = std::make_shared<CalendarTables>(std::move(m_tables));
    clear_calendar_and_event_tables();
    QObject *blocker = m_popups.postBusyPopup(QStringLiteral("loading"), folderDisplayText());
    QPointer<QObject> guard(blocker);
    auto failed = std::make_shared<QList<QPair<QString, QString>>>();
    runOnWorker(
        [this, folder, names, failed, previous]() mutable {
            previous.reset();
            for (const QString &name : names) {
                QFile file;
                const QString refusal = openCalendarFileForReading(QDir(folder).filePath(name), file);
                if (!refusal.isEmpty()) {
                    trace("load failed:", name, refusal);
                    failed->append({name, refusal});
                    continue;
                }
                try {
                    parse_one_ics_file(file, name);
                } catch (const std::exception &e) {
                    trace("load failed:", name, e.what());
                    failed->append({name, QString::fromUtf8(e.what())});
                }
                file.close();
            }
        },
        [this, guard, failed] {
            m_failedAtLoad = *failed;
            emit calendarsLoaded();
            m_popups.finalizeBusyPopup(guard.data());
            if (!failed->isEmpty())
                m_popups.info_message(loadFailuresMessage(*failed));
            QStringList failedNames;
            for (const auto &[name, reason] : *failed)
                failedNames << name;
            emit loadFinished(failedNames);
        });
}

void CalendarsStorage_PCs::save_one_ics_file(const QString &icsfilename, const QString &icsfolder,
                                             const QByteArray &icstext)
{
    velmora::save_one_ics_file(icsfilename, icsfolder, icstext);
}

bool CalendarsStorage_PCs::calendar_file_exists(const QString &folder, const QString &icsfilename)
{
    const QString path = QDir(folder).filePath(icsfilename);
    // The file system answers for itself: on a case-blind one, home.ics exists when Home.ics does.
    return try_any_nohang([path] { return QFileInfo::exists(path); }, kNohangWaitSeconds, true);
}

QString CalendarsStorage_PCs::backups_get_subfolder(const QString &folder)
{
    return velmora::backups_get_subfolder(folder);
}

QStringList CalendarsStorage_PCs::backups_glob_dir(const QString &backupsSubfolder, const QString &icsfilename)
{
    return velmora::backups_glob_dir(backupsSubfolder, icsfilename);
}

void CalendarsStorage_PCs::backups_remove_file(const QString &prunee)
{
    velmora::backups_remove_file(prunee);
}

void CalendarsStorage_PCs::backups_backup_file(const QString &folder, const QString &icsfilename,
                                               const QString &backupsSubfolder, const QString &backupname)
{
    velmora::backups_backup_file(folder, icsfilename, backupsSubfolder, backupname);
}

} // namespace velmora
