#include "storage.h"

#include "calendar_storage/calendarsync.h"
#include "calendar_storage/conflictmerge.h"
#include "calendar_storage/hangless.h"
#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/pcfiles.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "common/popupinterface.h"
#include "common/calendarsfoldersetting.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <initializer_list>
#include <thread>
#include <utility>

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

CalendarsStorage::CalendarsStorage(std::unique_ptr<FolderAccess> access, PopupInterface &popups,
                                   CalendarsFolderSetting &settings, CalendarTables &tables, int maxbackups,
                                   QObject *parent)
    : QObject(parent), maxbackups(maxbackups), m_access(std::move(access)), m_popups(popups), m_settings(settings),
      m_tables(tables)
{
    // Editors and sync tools write in bursts: the folder must be quiet this long before a look.
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(1500);
    connect(&m_settleTimer, &QTimer::timeout, this, &CalendarsStorage::checkOutsideChanges);
}

CalendarsStorage::~CalendarsStorage() = default;

namespace {

// What the asked-about copies are remembered by: a copy of that name in another folder is another.
QString askedKey(const QString &folder, const QString &copyName)
{
    return folder + QChar(0) + copyName;
}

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
    m_settings.setCalendarsfolder(pickedPath);
    emit calendarsFolderPicked(pickedPath);
    runFolderOp(nextop, pickedPath);
}

QString CalendarsStorage::folderDisplayText() const
{
    return pprintFolder(m_settings.calendarsfolder());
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
    if (!folder.isEmpty() && m_access->exists(folder, name))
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
    beginTablesWork();
    // Saved into another folder than the one read (after a lost folder was replaced by a pick):
    // the files there are not the ones read, so none counts as known.
    if (folderPathOrUri != m_watchedFolder)
        for (CalendarSyncState &state : m_tables.sync)
            state.file = CalendarFileIdentity();
    m_filesAtSave.clear();
    m_mergeNotes.clear();
    m_overwriteNotes.clear();
    m_syncFailureNotes.clear();
    m_syncFailedNames.clear();
    m_writeMineOffered.clear();
    m_saveFailureReasons.clear();
    m_anyMerged = false;
    runOnWorker(
        [this, folderPathOrUri, backupFails, saveFails] {
            *backupFails = backup_all_changed_ics_files(folderPathOrUri);
            if (backupFails->isEmpty())
                *saveFails = save_all_changed_ics_files(folderPathOrUri);
            // The files as found, and their parsed versions, are freed here, not on the GUI thread.
            m_filesAtSave.clear();
        },
        [this, guard, backupFails, saveFails, folderPathOrUri] {
            // The merged calendars are in the tables: the screens show them.
            if (m_anyMerged)
                emit calendarsLoaded();
            m_popups.finalizeBusyPopup(guard.data());
            if (!m_mergeNotes.isEmpty() || !m_overwriteNotes.isEmpty() || !m_syncFailureNotes.isEmpty()) {
                if (m_writeMineOffered.isEmpty()) {
                    m_popups.info_message(syncMessage());
                } else {
                    // The way out of a refused save: the next Save writes the user's version.
                    QPointer<CalendarsStorage> self(this);
                    const QStringList offered = m_writeMineOffered;
                    m_popups.choice_message(syncMessage(), QStringLiteral("Write Mine"), [self, offered] {
                        if (self)
                            for (const QString &name : offered)
                                self->m_writeMine.insert(name);
                    });
                }
            }
            QStringList otherSaveFails = *saveFails;
            for (const QString &name : std::as_const(m_syncFailedNames))
                otherSaveFails.removeAll(name);
            if (!backupFails->isEmpty()) {
                m_popups.info_message(QStringLiteral("[b]Backups failed - all saves skipped[/b]\n\nErrors occurred while "
                                                 "backing up these ICS files:\n\n  %1\n\nDue to the errors, no saves "
                                                 "were performed.  Other files were backed up, and the prior versions "
                                                 "of all ICS files were retained.")
                                      .arg(escapeBracketMarkup(fileNameListText(*backupFails))));
            } else if (!otherSaveFails.isEmpty()) {
                QStringList reasons;
                for (const QString &name : std::as_const(otherSaveFails))
                    reasons << QStringLiteral("  ") + escapeBracketMarkup(name + QStringLiteral(": ") + m_saveFailureReasons.value(name));
                m_popups.info_message(QStringLiteral("[b]Saves failed - some files not saved[/b]\n\nErrors occurred while "
                                                 "saving these ICS files:\n\n  %1\n\n%2\n\nDue to the errors, these files' "
                                                 "saves were aborted, but all other files' saves were successful and "
                                                 "all ICS files were backed up.")
                                      .arg(escapeBracketMarkup(fileNameListText(otherSaveFails)),
                                           reasons.join(QLatin1Char('\n'))));
            }
            endTablesWork(folderPathOrUri);
            emit saveFinished(*backupFails, *saveFails);
        });
}

CalendarsStorage::FileAtSave CalendarsStorage::lookAtFileForSave(const QString &folder, const QString &icsfilename)
{
    FileAtSave file;
    // Read as a load reads it: a FIFO, a device or a huge file in the calendar's place is refused.
    file.read = m_access->read(folder, icsfilename);
    const std::unique_ptr<ics::Document> *calendar = m_tables.calendars.find(icsfilename);
    CalendarFileIdentity &identity = m_tables.sync[icsfilename].file;
    if (file.read.look.exists && file.read.error.isEmpty()) {
        file.unchanged = sameContent(identity, calendar ? calendar->get() : nullptr, file.read.bytes);
        // Touched but not changed (a sync tool that rewrote the same bytes): known from now on.
        if (file.unchanged) {
            identity = CalendarFileIdentity{file.read.look.size, file.read.look.mtimeNs,
                                            calendarContentHash(file.read.bytes)};
        } else {
            // Their version, read strictly: the merge's base, and the proof that it is a calendar.
            auto theirs = std::make_shared<CalendarTables>();
            try {
                parseOneIcsFile(file.read.bytes, icsfilename, *theirs);
                file.parsed = std::move(theirs);
            } catch (const std::exception &e) {
                file.parseError = QString::fromUtf8(e.what());
            }
        }
    }
    return file;
}

QStringList CalendarsStorage::backup_all_changed_ics_files(const QString &folderPathOrUri)
{
    trace("Backing up to", folderPathOrUri);
    const QString backupsSubfolder = m_access->backupsSubfolder(folderPathOrUri);
    if (backupsSubfolder.isEmpty())
        return {QStringLiteral("<Could not make backups folder>")};
    QStringList failed;
    for (const QString &icsfilename : changedCalendarNames(m_tables)) {
        try {
            // The file as found now is what the save replaces, whoever wrote it last.
            const FileAtSave file = lookAtFileForSave(folderPathOrUri, icsfilename);
            m_filesAtSave.insert(icsfilename, file);
            // Nothing to copy: a calendar without a file yet, or something in its place that is no
            // calendar to read, whose own save then fails with the cause.
            if (!file.read.look.exists || !file.read.error.isEmpty())
                continue;
            const QStringList older = m_access->backupsOf(backupsSubfolder, icsfilename, BackupKind::Backup);
            const QString backupname = backupNameFor(icsfilename, QDateTime::currentDateTime());
            if (file.unchanged)
                m_access->backUp(folderPathOrUri, icsfilename, backupsSubfolder, backupname);
            else
                m_access->writeBackup(backupsSubfolder, backupname, file.read.bytes);
            // Old backups give way only to a backup of a calendar that reads: an emptied or
            // garbled file never pushes the good ones out.
            if (file.unchanged || file.parsed) {
                QStringList prunable;
                for (const QString &backup : older)
                    if (QFileInfo(backup).fileName() != backupname) // replaced by this one
                        prunable << backup;
                pruneSideFiles(backupsSubfolder, backupsToPrune(prunable, maxbackups));
                pruneConflictCopies(backupsSubfolder, icsfilename);
            }
        } catch (const std::exception &e) {
            trace("Error while backing up: skipped", icsfilename, e.what());
            failed << icsfilename;
        }
    }
    return failed;
}

void CalendarsStorage::pruneSideFiles(const QString &backupsSubfolder, const QStringList &prunees)
{
    for (const QString &prunee : prunees) {
        try {
            m_access->removeBackup(backupsSubfolder, prunee);
        } catch (const std::exception &) {
            trace("Error while pruning: skipped", prunee);
        }
    }
}

void CalendarsStorage::pruneConflictCopies(const QString &backupsSubfolder, const QString &icsfilename)
{
    try {
        // Kept like backups: the newest maxbackups.
        pruneSideFiles(backupsSubfolder, backupsToPrune(m_access->backupsOf(backupsSubfolder, icsfilename, BackupKind::ConflictCopy),
                                      std::max(1, maxbackups) + 1));
    } catch (const std::exception &e) {
        trace("Error while pruning conflict copies:", icsfilename, e.what());
    }
}

namespace {
// A calendar's save that was refused, with why: its file is not replaced.
class NotMerged : public std::runtime_error
{
public:
    // writeMineHelps: the user's version could be written over the file as it is.
    NotMerged(const QString &icsfilename, const QString &why, bool writeMineHelps)
        : std::runtime_error(why.toStdString()), note(escapeBracketMarkup(icsfilename) + QLatin1Char(' ') + why),
          writeMineHelps(writeMineHelps)
    {
    }
    QString note;
    bool writeMineHelps;
};

// How often a save looks again at a file that changed between its read and its rename.
constexpr int kSaveAttempts = 3;

// "1 event added, 3 changed": the counts that are not 0, the first naming its events.
QString eventCountsText(std::initializer_list<std::pair<int, QString>> counts)
{
    QStringList texts;
    for (const auto &[n, what] : counts) {
        if (n == 0)
            continue;
        texts << (texts.isEmpty()
                      ? QStringLiteral("%1 %2 %3").arg(n).arg(n == 1 ? QStringLiteral("event") : QStringLiteral("events"), what)
                      : QStringLiteral("%1 %2").arg(n).arg(what));
    }
    return texts.join(QStringLiteral(", "));
}
} // namespace

QStringList CalendarsStorage::save_all_changed_ics_files(const QString &folderPathOrUri)
{
    trace("Generating to", folderPathOrUri);
    QStringList failed;
    for (const QString &icsfilename : changedCalendarNames(m_tables)) {
        try {
            saveChangedCalendar(folderPathOrUri, icsfilename);
        } catch (const NotMerged &e) {
            trace("Not merged:", icsfilename, e.what());
            m_syncFailureNotes << e.note + QStringLiteral("  Your changes stay unsaved; ")
                    + keepUnsavedCopy(folderPathOrUri, icsfilename, true);
            m_syncFailedNames << icsfilename;
            if (e.writeMineHelps)
                m_writeMineOffered << icsfilename;
            failed << icsfilename;
        } catch (const std::exception &e) {
            trace("Error while generating ICS file:", icsfilename, e.what());
            m_saveFailureReasons.insert(icsfilename, QString::fromUtf8(e.what()) + QStringLiteral(".  ")
                                                         + keepUnsavedCopy(folderPathOrUri, icsfilename, false));
            failed << icsfilename;
        }
    }
    return failed;
}

QString CalendarsStorage::keepUnsavedCopy(const QString &folder, const QString &icsfilename, bool lowerCase)
{
    // What the user edited is somewhere on disk, whatever became of the save.
    QString where;
    try {
        const std::unique_ptr<ics::Document> *calendar = m_tables.calendars.find(icsfilename);
        if (!calendar || !*calendar)
            throw std::runtime_error("not in memory");
        const QString backupsSubfolder = m_access->backupsSubfolder(folder);
        if (backupsSubfolder.isEmpty())
            throw std::runtime_error("no backups folder");
        const QString name = unsavedCopyName(icsfilename, QDateTime::currentDateTime());
        m_access->writeBackup(backupsSubfolder, name, (*calendar)->serialize());
        where = QStringLiteral("%1 version is in %2/%3.").arg(lowerCase ? QStringLiteral("your") : QStringLiteral("Your"),
                                                             BACKUPS_SUBDIR_NAME, name);
    } catch (const std::exception &e) {
        trace("no copy of the unsaved calendar:", icsfilename, e.what());
        where = QStringLiteral("%1 version could not be written anywhere else (%2).")
                    .arg(lowerCase ? QStringLiteral("your") : QStringLiteral("Your"), QString::fromUtf8(e.what()));
    }
    return where;
}

bool CalendarsStorage::failedAtLoadHere(const QString &folder, const QString &icsfilename)
{
    return std::any_of(m_failedAtLoad.cbegin(), m_failedAtLoad.cend(), [&](const auto &failure) {
        // Home.ics and home.ics are one file where the file system ignores case.
        return failure.first == icsfilename
            || (failure.first.compare(icsfilename, Qt::CaseInsensitive) == 0
                && m_access->sameFile(folder, failure.first, icsfilename));
    });
}

void CalendarsStorage::saveChangedCalendar(const QString &folder, const QString &icsfilename)
{
    const std::unique_ptr<ics::Document> *calendar = m_tables.calendars.find(icsfilename);
    if (!calendar || !*calendar)
        throw std::runtime_error("calendar not in memory");
    // A file that did not load holds something this program cannot read: never replace it.
    if (failedAtLoadHere(folder, icsfilename))
        throw std::runtime_error("its file did not load and is kept as it is");
    FileAtSave file = m_filesAtSave.contains(icsfilename) ? m_filesAtSave.value(icsfilename)
                                                          : lookAtFileForSave(folder, icsfilename);
    const bool writeMine = m_writeMine.contains(icsfilename);
    for (int attempt = 1;; ++attempt) {
        if (!file.read.error.isEmpty())
            throw NotMerged(icsfilename,
                            QStringLiteral("cannot be read (%1).  It was not replaced.").arg(escapeBracketMarkup(file.read.error)),
                            false);
        const bool fileWasKnown = m_tables.sync[icsfilename].file.size >= 0;
        if (!file.read.look.exists && fileWasKnown && !writeMine)
            throw NotMerged(icsfilename,
                            QStringLiteral("was removed or renamed in another app since it was loaded.  It was not "
                                           "written again."),
                            true);
        try {
            if (file.read.look.exists && !file.unchanged) {
                if (writeMine)
                    writeMineOver(folder, icsfilename, file);
                else
                    mergeAndSave(folder, icsfilename, file);
            } else {
                writeOurs(folder, icsfilename, file.read);
            }
            m_writeMine.remove(icsfilename);
            return;
        } catch (const FileChangedError &e) {
            // Another program wrote it after it was read: what is there now is merged instead.
            trace("changed while it was saved:", icsfilename, attempt, e.what());
            if (attempt >= kSaveAttempts)
                throw NotMerged(icsfilename,
                                QStringLiteral("kept changing in another app while it was being saved.  It was not "
                                               "replaced."),
                                true);
            file = lookAtFileForSave(folder, icsfilename);
        }
    }
}

void CalendarsStorage::replaceCalendarFile(const QString &folder, const QString &icsfilename, const QByteArray &bytes,
                                           const CalendarFileRead &expected)
{
    if (m_beforeReplaceHook)
        m_beforeReplaceHook(icsfilename);
    m_access->replace(folder, icsfilename, bytes, &expected);
}

void CalendarsStorage::writeOurs(const QString &folder, const QString &icsfilename, const CalendarFileRead &expected)
{
    ics::Document &calendar = **m_tables.calendars.find(icsfilename);
    ensureCalendarHasEvent(calendar, icsfilename);
    const QByteArray bytes = calendar.serialize();
    replaceCalendarFile(folder, icsfilename, bytes, expected);
    const CalendarFileLook written = m_access->look(folder, icsfilename);
    CalendarSyncState &sync = m_tables.sync[icsfilename];
    sync.file = CalendarFileIdentity{written.size, written.mtimeNs, calendarContentHash(bytes)};
    sync.resetChanges();
    *m_tables.dirty.find(icsfilename) = false;
    any_file_ops_since_empty = true;
}

void CalendarsStorage::writeMineOver(const QString &folder, const QString &icsfilename, const FileAtSave &file)
{
    trace("writing ours over the file as changed elsewhere:", icsfilename);
    // Their version is kept first, whatever it holds; an empty file holds nothing to keep.
    QString conflictName;
    if (!file.read.bytes.isEmpty()) {
        const QString backupsSubfolder = m_access->backupsSubfolder(folder);
        if (backupsSubfolder.isEmpty())
            throw std::runtime_error("no backups folder for the other version");
        conflictName = freeConflictCopyName(backupsSubfolder, icsfilename);
        m_access->writeBackup(backupsSubfolder, conflictName, file.read.bytes);
        pruneConflictCopies(backupsSubfolder, icsfilename);
    }
    writeOurs(folder, icsfilename, file.read);
    m_overwriteNotes << (conflictName.isEmpty()
                             ? QStringLiteral("%1: your version was written over the one another app left.")
                                   .arg(escapeBracketMarkup(icsfilename))
                             : QStringLiteral("%1: your version was written over the one another app left, which is in "
                                              "%2/%3.")
                                   .arg(escapeBracketMarkup(icsfilename), BACKUPS_SUBDIR_NAME,
                                        escapeBracketMarkup(conflictName)));
}

void CalendarsStorage::mergeAndSave(const QString &folder, const QString &icsfilename, const FileAtSave &file)
{
    trace("merging with the file as changed elsewhere:", icsfilename);
    if (!file.parsed)
        throw NotMerged(icsfilename,
                        QStringLiteral("was changed in another app and can no longer be read (%1).  It was not replaced.")
                            .arg(escapeBracketMarkup(file.parseError)),
                        true);
    CalendarTables &theirs = *file.parsed;
    CalendarSyncState &sync = m_tables.sync[icsfilename];
    // Without a record of the bytes read (a platform loader that keeps none) every save merges;
    // that is only news when the other side's version differed.
    const bool fileWasKnown = sync.file.size >= 0;
    const ics::Document &ours = **m_tables.calendars.find(icsfilename);
    CalendarMerge merge = mergeCalendar(**theirs.calendars.find(icsfilename), ours, sync);
    // What is written is read back first: the tables then show exactly what the file holds.
    CalendarTables fresh;
    parseOneIcsFile(merge.merged, icsfilename, fresh);
    ics::Document &mergedCalendar = **fresh.calendars.find(icsfilename);
    if (mergedCalendar.root().walk("VEVENT").isEmpty()) {
        ensureCalendarHasEvent(mergedCalendar, icsfilename);
        merge.merged = mergedCalendar.serialize();
        fresh = CalendarTables();
        parseOneIcsFile(merge.merged, icsfilename, fresh);
    }
    QString backupsSubfolder;
    if (!merge.conflictCopy.isEmpty() || merge.differentCalendar) {
        backupsSubfolder = m_access->backupsSubfolder(folder);
        if (backupsSubfolder.isEmpty())
            throw std::runtime_error("no backups folder for the other versions");
    }
    // Another calendar under this name: the one loaded, with this run's edits, goes aside first.
    QString loadedCopyName;
    if (merge.differentCalendar) {
        loadedCopyName = unsavedCopyName(icsfilename, QDateTime::currentDateTime());
        m_access->writeBackup(backupsSubfolder, loadedCopyName, ours.serialize());
    }
    QString conflictName;
    if (!merge.conflictCopy.isEmpty()) {
        conflictName = freeConflictCopyName(backupsSubfolder, icsfilename);
        m_access->writeBackup(backupsSubfolder, conflictName, merge.conflictCopy);
        pruneConflictCopies(backupsSubfolder, icsfilename);
    }
    replaceCalendarFile(folder, icsfilename, merge.merged, file.read);
    const CalendarFileLook written = m_access->look(folder, icsfilename);
    replaceCalendarInTables(m_tables, std::move(fresh), icsfilename,
                            CalendarFileIdentity{written.size, written.mtimeNs, calendarContentHash(merge.merged)});
    any_file_ops_since_empty = true;
    m_anyMerged = true;

    if (!fileWasKnown && merge.theirAdded == 0 && merge.theirChanged == 0 && merge.theirDeleted == 0
        && !merge.differentCalendar && merge.conflicts.isEmpty() && merge.keptOverDelete.isEmpty()
        && merge.keptOverTheirDelete.isEmpty())
        return;
    QStringList parts;
    parts << QStringLiteral("%1 was changed in another app since it was loaded; your changes were saved into its "
                            "version.")
                 .arg(escapeBracketMarkup(icsfilename));
    if (merge.differentCalendar)
        parts << QStringLiteral("%1 now holds a different calendar, with no event in common with the one loaded; the "
                                "loaded one, with your changes, is in %2/%3.")
                     .arg(escapeBracketMarkup(icsfilename), BACKUPS_SUBDIR_NAME, escapeBracketMarkup(loadedCopyName));
    const QString counts = eventCountsText({{merge.theirAdded, QStringLiteral("added")},
                                            {merge.theirChanged, QStringLiteral("changed")},
                                            {merge.theirDeleted, QStringLiteral("deleted")}});
    if (!counts.isEmpty())
        parts << QStringLiteral("Another app's changes kept: %1.").arg(counts);
    if (!merge.conflicts.isEmpty())
        parts << QStringLiteral("%1 %2: %3, yours saved, their version in %4/%5.")
                     .arg(merge.conflicts.size())
                     .arg(merge.conflicts.size() == 1 ? QStringLiteral("conflict") : QStringLiteral("conflicts"),
                          escapeBracketMarkup(merge.conflicts.join(QStringLiteral(", "))), BACKUPS_SUBDIR_NAME,
                          escapeBracketMarkup(conflictName));
    if (!merge.keptOverDelete.isEmpty())
        parts << QStringLiteral("Not deleted, as another app changed it: %1.")
                     .arg(escapeBracketMarkup(merge.keptOverDelete.join(QStringLiteral(", "))));
    if (!merge.keptOverTheirDelete.isEmpty())
        parts << QStringLiteral("Kept with your changes, although another app deleted it: %1.")
                     .arg(escapeBracketMarkup(merge.keptOverTheirDelete.join(QStringLiteral(", "))));
    m_mergeNotes << parts.join(QStringLiteral("  "));
}

QString CalendarsStorage::syncMessage() const
{
    const qsizetype saved = m_mergeNotes.size() + m_overwriteNotes.size();
    QString title;
    if (m_syncFailureNotes.isEmpty()) {
        if (m_mergeNotes.isEmpty())
            title = saved == 1 ? QStringLiteral("Calendar saved") : QStringLiteral("Calendars saved");
        else
            title = saved == 1 ? QStringLiteral("Calendar merged") : QStringLiteral("Calendars merged");
    } else if (saved == 0) {
        title = m_syncFailureNotes.size() == 1 ? QStringLiteral("Calendar not saved") : QStringLiteral("Calendars not saved");
    } else {
        title = QStringLiteral("Calendars merged, some not saved");
    }
    QStringList paragraphs = m_mergeNotes + m_overwriteNotes + m_syncFailureNotes;
    if (!m_writeMineOffered.isEmpty())
        paragraphs << QStringLiteral("To write your version over the one there now, press Write Mine and then Save "
                                     "again: the other version is then kept in %1 as a conflict copy.")
                          .arg(BACKUPS_SUBDIR_NAME);
    return QStringLiteral("[b]%1[/b]\n\n%2").arg(title, paragraphs.join(QStringLiteral("\n\n")));
}

// ---------------------------------------------------------------- outside changes

void CalendarsStorage::note_file_read(const QString &icsfilename, const CalendarFileLook &look)
{
    m_tables.sync[icsfilename].file = CalendarFileIdentity{look.size, look.mtimeNs, std::nullopt};
}

void CalendarsStorage::setReloadHeld(bool held)
{
    m_reloadHeld = held;
    if (!held && m_changePending && !m_settleTimer.isActive())
        m_settleTimer.start();
}

void CalendarsStorage::folder_changed_outside()
{
    // Every change starts the quiet time again: a burst of writes leads to one look.
    m_settleTimer.start();
}

void CalendarsStorage::finishLoad(const QString &folder, const QList<QPair<QString, QString>> &failed,
                                  QObject *busyPopup)
{
    m_failedAtLoad = failed;
    m_writeMine.clear();
    endTablesWork(folder);
    emit calendarsLoaded();
    m_popups.finalizeBusyPopup(busyPopup);
    if (!failed.isEmpty())
        m_popups.info_message(loadFailuresMessage(failed));
    offerConflictCopies(folder, std::exchange(m_copiesAtLoad, {}));
    QStringList failedNames;
    for (const auto &[name, reason] : failed)
        failedNames << name;
    emit loadFinished(failedNames);
}

void CalendarsStorage::beginTablesWork()
{
    m_tablesWork = true;
    ++m_generation;
    m_firstLooks.clear();
    m_rejectedLooks.clear();
}

void CalendarsStorage::endTablesWork(const QString &folder)
{
    m_tablesWork = false;
    m_watchedFolder = folder;
    watch_calendars_folder(folder);
    if (m_changePending)
        m_settleTimer.start();
    // A merge asked for while this ran; its copies belong to the folder of that moment.
    if (!m_mergeWaiting.isEmpty()) {
        QPointer<CalendarsStorage> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, waiting = std::exchange(m_mergeWaiting, {})] {
                if (self)
                    self->merge_conflict_copies(waiting);
            },
            Qt::QueuedConnection);
    }
}

void CalendarsStorage::checkOutsideChanges()
{
    if (m_reloadHeld || m_tablesWork || m_outsideRead) {
        m_changePending = true;
        return;
    }
    m_changePending = false;
    const QString folder = m_watchedFolder;
    if (folder.isEmpty() || folder != m_settings.calendarsfolder())
        return;
    // The folder is listed and its files looked at on a worker: with thousands of calendars
    // that takes long enough to stall the window. Only the comparison runs here.
    auto looks = std::make_shared<CalendarFileLooks>();
    const quint64 generation = m_generation;
    m_outsideRead = true;
    const bool caseBlind = m_access->namesCaseBlind();
    auto task = m_access->calendarFileLooks(
        folder, [caseBlind](const QString &name) { return velmora::isCalendarFileName(name, caseBlind); });
    runOnWorker([looks, task = std::move(task)] { *looks = task(); },
                [this, folder, looks, generation] {
                    m_outsideRead = false;
                    // A load or save since, or a dialog opened meanwhile: look again later.
                    if (generation != m_generation || m_tablesWork || m_reloadHeld
                        || folder != m_settings.calendarsfolder()) {
                        m_changePending = true;
                        if (!m_reloadHeld && !m_tablesWork)
                            m_settleTimer.start();
                        return;
                    }
                    considerLooks(folder, *looks);
                });
}

void CalendarsStorage::considerLooks(const QString &folder, const CalendarFileLooks &looks)
{
    if (!looks) {
        // Gone, or out of reach: watched again when it is back.
        watch_listed_calendars(folder, std::nullopt);
        if (m_changePending)
            m_settleTimer.start();
        return;
    }
    QStringList ready;
    bool awaitingSecondLook = false;
    bool calendarAwaiting = false; // a calendar file still changing: copies are offered once it settled
    auto consider = [&](const QString &name, const CalendarFileLook &look) {
        const bool *dirty = m_tables.dirty.find(name);
        if (dirty && *dirty)
            return; // unsaved changes: the save merges
        const auto state = m_tables.sync.constFind(name);
        const CalendarFileIdentity known = state == m_tables.sync.cend() ? CalendarFileIdentity() : state->file;
        const bool inTables = m_tables.calendars.contains(name);
        const bool unchanged = look.exists ? (inTables && known.size == look.size && known.mtimeNs == look.mtimeNs)
                                           : (!inTables || known.size < 0);
        const auto rejected = m_rejectedLooks.constFind(name);
        if (unchanged || (rejected != m_rejectedLooks.cend() && *rejected == look)) {
            m_firstLooks.remove(name);
            return;
        }
        // Read only what two looks a quiet time apart found the same: a file still being
        // written is left until its writer is done.
        const auto first = m_firstLooks.constFind(name);
        if (first != m_firstLooks.cend() && *first == look) {
            ready << name;
            m_firstLooks.remove(name);
        } else {
            m_firstLooks.insert(name, look);
            awaitingSecondLook = true;
            calendarAwaiting = true;
        }
    };
    QStringList listed = looks->keys();
    listed.sort();
    const CalendarFilesSplit split = splitConflictCopies(listed);
    for (const QString &name : split.calendars)
        consider(name, looks->value(name));
    // Conflict copies are offered for a merge once, when two looks found them the same.
    QList<FoundConflictCopy> readyCopies;
    for (const FoundConflictCopy &copy : split.copies) {
        const CalendarFileLook look = looks->value(copy.fileName);
        if (m_tables.calendars.contains(copy.fileName)) {
            consider(copy.fileName, look); // loaded as a calendar of its own before its calendar came
            continue;
        }
        if (m_conflictCopiesAsked.contains(askedKey(folder, copy.fileName)))
            continue;
        const auto first = m_firstLooks.constFind(copy.fileName);
        if (first != m_firstLooks.cend() && *first == look) {
            readyCopies << copy;
            m_firstLooks.remove(copy.fileName);
        } else {
            m_firstLooks.insert(copy.fileName, look);
            awaitingSecondLook = true;
        }
    }
    for (const FoundConflictCopy &copy : std::as_const(readyCopies))
        if (!m_copiesToOffer.contains(copy))
            m_copiesToOffer << copy;
    // Calendars whose files are gone.
    for (const QString &name : m_tables.calendars.keys())
        if (!looks->contains(name))
            consider(name, CalendarFileLook{});
    // Files replaced by a rename are new files to watch.
    m_lastListing = looks->keys();
    watch_listed_calendars(folder, m_lastListing);
    if (awaitingSecondLook || m_changePending)
        m_settleTimer.start();
    // The calendars read first: a copy is merged into what its calendar's file holds now.
    if (!ready.isEmpty())
        readOutsideChanges(folder, ready);
    else if (!calendarAwaiting)
        offerConflictCopies(folder, std::exchange(m_copiesToOffer, {}));
}

void CalendarsStorage::readOutsideChanges(const QString &folder, const QStringList &names)
{
    struct Outcome {
        QString name;
        CalendarFileRead read;
        std::shared_ptr<CalendarTables> calendar; // null: did not read
    };
    auto outcomes = std::make_shared<std::vector<Outcome>>();
    const quint64 generation = m_generation;
    m_outsideRead = true;
    // Read and parsed aside on a worker; only the swap into the tables runs here, at once.
    runOnWorker(
        [this, folder, names, outcomes] {
            for (const QString &name : names) {
                Outcome outcome{name, m_access->read(folder, name), nullptr};
                if (outcome.read.look.exists && outcome.read.error.isEmpty()) {
                    auto calendar = std::make_shared<CalendarTables>();
                    try {
                        parseOneIcsFile(outcome.read.bytes, name, *calendar);
                        outcome.calendar = std::move(calendar);
                    } catch (const std::exception &e) {
                        trace("outside change not read:", name, e.what());
                    }
                }
                outcomes->push_back(std::move(outcome));
            }
        },
        [this, folder, outcomes, generation] {
            m_outsideRead = false;
            // A load or save since, or a dialog opened meanwhile: look again later.
            if (generation != m_generation || m_tablesWork || m_reloadHeld || folder != m_settings.calendarsfolder()) {
                m_changePending = true;
                if (!m_reloadHeld && !m_tablesWork)
                    m_settleTimer.start();
                return;
            }
            QStringList changed;
            for (Outcome &outcome : *outcomes) {
                const bool *dirty = m_tables.dirty.find(outcome.name);
                if (dirty && *dirty)
                    continue; // edited meanwhile: the save merges
                if (!outcome.read.look.exists) {
                    if (m_tables.calendars.contains(outcome.name)) {
                        removeCalendarFromTables(m_tables, outcome.name);
                        changed << outcome.name;
                    }
                    continue;
                }
                if (!outcome.calendar) {
                    m_rejectedLooks.insert(outcome.name, outcome.read.look);
                    emit outsideFileNotRead(outcome.name);
                    continue;
                }
                m_rejectedLooks.remove(outcome.name);
                const CalendarFileIdentity identity{outcome.read.look.size, outcome.read.look.mtimeNs,
                                                    calendarContentHash(outcome.read.bytes)};
                const std::unique_ptr<ics::Document> *present = m_tables.calendars.find(outcome.name);
                const auto state = m_tables.sync.find(outcome.name);
                if (present && state != m_tables.sync.end()
                    && sameContent(state->file, present->get(), outcome.read.bytes)) {
                    state->file = identity; // touched, not changed
                    continue;
                }
                replaceCalendarInTables(m_tables, std::move(*outcome.calendar), outcome.name, identity);
                m_failedAtLoad.removeIf([&](const auto &failure) { return failure.first == outcome.name; });
                any_file_ops_since_empty = true;
                changed << outcome.name;
            }
            // A file replaced by a rename whose watch went after the look is watched again.
            watch_listed_calendars(folder, m_lastListing);
            if (m_changePending)
                m_settleTimer.start();
            if (!changed.isEmpty()) {
                trace("read outside changes:", changed.join(QStringLiteral(", ")));
                emit calendarsLoaded();
                emit calendarsReloaded(changed);
            }
            if (!m_settleTimer.isActive())
                offerConflictCopies(folder, std::exchange(m_copiesToOffer, {}));
        });
}

// ---------------------------------------------------------------- conflict copies

namespace {

// "2 events added" / "1 event added, 3 changed, 1 kept as the calendar had it"
QString mergeCountsText(const ConflictCopyOutcome &outcome)
{
    const QString counts = eventCountsText({{outcome.added, QStringLiteral("added")},
                                            {outcome.changed, QStringLiteral("changed to the copy's newer version")},
                                            {outcome.kept, QStringLiteral("kept as the calendar had it")}});
    return counts.isEmpty() ? QStringLiteral("the copy held nothing new") : counts;
}

} // namespace

QStringList CalendarsStorage::setAsideConflictCopies(const QStringList &calendarFileNames)
{
    CalendarFilesSplit split = splitConflictCopies(calendarFileNames);
    m_copiesAtLoad = std::move(split.copies);
    m_copiesToOffer.clear();
    for (const FoundConflictCopy &copy : std::as_const(m_copiesAtLoad))
        trace("conflict copy, not loaded:", copy.fileName, copy.calendar);
    return split.calendars;
}

QString CalendarsStorage::conflictCopiesQuestion(const QList<FoundConflictCopy> &copies)
{
    QStringList lines;
    for (const FoundConflictCopy &copy : copies)
        lines << QStringLiteral("  '%1', of %2 (%3)")
                     .arg(escapeBracketMarkup(copy.fileName), escapeBracketMarkup(copy.calendar), copy.tool);
    const bool one = copies.size() == 1;
    return QStringLiteral("[b]%1[/b]\n\n%2\n\n%3\n\nMerge adds %4 events to %5.  Of an event changed on both devices, "
                          "the newer version stays and the other is kept in %6.  %7 then %8 into %6, and Save writes "
                          "the %9.\n\nLater leaves everything as it is until the next start.")
        .arg(one ? QStringLiteral("Conflict copy found") : QStringLiteral("Conflict copies found"),
             one ? QStringLiteral("A sync tool left this copy beside a calendar that was changed on two devices at "
                                  "once:")
                 : QStringLiteral("Sync tools left these copies beside calendars that were changed on two devices at "
                                  "once:"),
             lines.join(QLatin1Char('\n')), one ? QStringLiteral("the copy's") : QStringLiteral("the copies'"),
             one ? QStringLiteral("its calendar") : QStringLiteral("their calendars"), BACKUPS_SUBDIR_NAME,
             one ? QStringLiteral("The copy") : QStringLiteral("The copies"), one ? QStringLiteral("moves") : QStringLiteral("move"),
             one ? QStringLiteral("calendar") : QStringLiteral("calendars"));
}

QString CalendarsStorage::conflictMergeMessage(const QList<ConflictCopyOutcome> &outcomes)
{
    QStringList paragraphs;
    qsizetype merged = 0;
    bool anyChanged = false;
    for (const ConflictCopyOutcome &outcome : outcomes) {
        const QString copy = escapeBracketMarkup(outcome.copy.fileName);
        if (!outcome.merged()) {
            paragraphs << QStringLiteral("'%1' not merged: %2.  Nothing changed, and the copy stays where it is.")
                              .arg(copy, escapeBracketMarkup(outcome.failure));
            continue;
        }
        ++merged;
        anyChanged = anyChanged || outcome.added + outcome.changed > 0;
        QString text = QStringLiteral("'%1' merged into %2: %3.")
                           .arg(copy, escapeBracketMarkup(outcome.copy.calendar), mergeCountsText(outcome));
        if (!outcome.losersName.isEmpty())
            text += (outcome.changed + outcome.kept == 1 ? QStringLiteral("  The version that gave way is in %1/%2.")
                                                         : QStringLiteral("  The versions that gave way are in %1/%2."))
                        .arg(BACKUPS_SUBDIR_NAME, escapeBracketMarkup(outcome.losersName));
        if (!outcome.movedName.isEmpty())
            text += QStringLiteral("  The copy moved to %1/%2.").arg(BACKUPS_SUBDIR_NAME, escapeBracketMarkup(outcome.movedName));
        else
            text += QStringLiteral("  The copy stays in the folder: %1.").arg(escapeBracketMarkup(outcome.moveFailure));
        paragraphs << text;
    }
    if (anyChanged)
        paragraphs << QStringLiteral("Save writes the changed calendars.");
    QString title;
    if (merged == outcomes.size())
        title = merged == 1 ? QStringLiteral("Conflict copy merged") : QStringLiteral("Conflict copies merged");
    else if (merged == 0)
        title = outcomes.size() == 1 ? QStringLiteral("Conflict copy not merged") : QStringLiteral("Conflict copies not merged");
    else
        title = QStringLiteral("Conflict copies merged, some not");
    return QStringLiteral("[b]%1[/b]\n\n%2").arg(title, paragraphs.join(QStringLiteral("\n\n")));
}

void CalendarsStorage::offerConflictCopies(const QString &folder, const QList<FoundConflictCopy> &copies)
{
    QList<FoundConflictCopy> fresh;
    QStringList names;
    for (const FoundConflictCopy &copy : copies)
        if (!m_conflictCopiesAsked.contains(askedKey(folder, copy.fileName))) {
            m_conflictCopiesAsked.insert(askedKey(folder, copy.fileName));
            fresh << copy;
            names << copy.fileName;
        }
    if (fresh.isEmpty())
        return;
    QPointer<CalendarsStorage> self(this);
    m_popups.choice_message(
        conflictCopiesQuestion(fresh), QStringLiteral("Merge"),
        [self, folder, fresh] {
            // Asked about another folder than the one in use now: its copies are not here.
            if (self && folder == self->m_settings.calendarsfolder())
                self->merge_conflict_copies(fresh);
        },
        QStringLiteral("Later"));
    emit conflictCopiesOffered(names);
}

void CalendarsStorage::merge_conflict_copies(const QList<FoundConflictCopy> &copies)
{
    if (copies.isEmpty())
        return;
    if (m_tablesWork) {
        m_mergeWaiting += copies;
        return;
    }
    const QString folder = m_settings.calendarsfolder();
    beginTablesWork();
    QObject *blocker = m_popups.postBusyPopup(QStringLiteral("merging"), folderDisplayText());
    QPointer<QObject> guard(blocker);
    auto outcomes = std::make_shared<QList<ConflictCopyOutcome>>();
    runOnWorker(
        [this, folder, copies, outcomes] {
            for (const FoundConflictCopy &copy : copies)
                outcomes->append(mergeOneConflictCopy(folder, copy));
        },
        [this, guard, folder, outcomes] {
            m_lastConflictMerge = *outcomes;
            if (std::any_of(outcomes->cbegin(), outcomes->cend(),
                            [](const ConflictCopyOutcome &o) { return o.added + o.changed > 0; }))
                emit calendarsLoaded();
            m_popups.finalizeBusyPopup(guard.data());
            m_popups.info_message(conflictMergeMessage(*outcomes));
            endTablesWork(folder);
            emit conflictMergeFinished();
        });
}

QString CalendarsStorage::freeConflictCopyName(const QString &backupsSubfolder, const QString &icsfilename)
{
    QSet<QString> taken;
    for (const QString &entry : m_access->backupsOf(backupsSubfolder, icsfilename, BackupKind::ConflictCopy))
        taken.insert(QFileInfo(entry).fileName());
    QDateTime when = QDateTime::currentDateTime();
    QString name = conflictCopyName(icsfilename, when);
    // The names count seconds: a second copy merged within the same one takes the next.
    while (taken.contains(name)) {
        when = when.addSecs(1);
        name = conflictCopyName(icsfilename, when);
    }
    return name;
}

ConflictCopyOutcome CalendarsStorage::mergeOneConflictCopy(const QString &folder, const FoundConflictCopy &copy)
{
    ConflictCopyOutcome outcome{copy};
    trace("merging conflict copy", copy.fileName, "into", copy.calendar);
    if (!m_tables.calendars.contains(copy.calendar)) {
        outcome.failure = QStringLiteral("its calendar %1 is not loaded").arg(copy.calendar);
        return outcome;
    }
    const CalendarFileRead read = m_access->read(folder, copy.fileName);
    if (!read.look.exists) {
        outcome.failure = QStringLiteral("it is no longer in the folder");
        return outcome;
    }
    if (!read.error.isEmpty()) {
        outcome.failure = QStringLiteral("it cannot be read (%1)").arg(read.error);
        return outcome;
    }
    CalendarTables parsed;
    try {
        parseOneIcsFile(read.bytes, copy.calendar, parsed);
    } catch (const std::exception &e) {
        outcome.failure = QStringLiteral("it does not read as a calendar (%1)").arg(QString::fromUtf8(e.what()));
        return outcome;
    }
    // Where the versions that give way and the copy go, made before anything changes.
    const QString backupsSubfolder = m_access->backupsSubfolder(folder);
    if (backupsSubfolder.isEmpty()) {
        outcome.failure = QStringLiteral("the %1 folder cannot be made").arg(BACKUPS_SUBDIR_NAME);
        return outcome;
    }
    const CopyMergeResult merge = mergeConflictCopy(m_tables, copy.calendar, parsed);
    outcome.added = merge.added;
    outcome.changed = merge.changed;
    outcome.kept = merge.kept;
    // Until the versions that gave way are on disk, the copy stays: it holds the copy's ones, and
    // the calendar's file (backed up before any save) holds the calendar's.
    if (!merge.losers.isEmpty()) {
        try {
            const QString name = freeConflictCopyName(backupsSubfolder, copy.calendar);
            m_access->writeBackup(backupsSubfolder, name, merge.losers);
            outcome.losersName = name;
            pruneConflictCopies(backupsSubfolder, copy.calendar);
        } catch (const std::exception &e) {
            outcome.moveFailure = QStringLiteral("the versions that gave way could not be written (%1)")
                                      .arg(QString::fromUtf8(e.what()));
            return outcome;
        }
    }
    try {
        outcome.movedName = m_access->moveToBackups(folder, copy.fileName, backupsSubfolder);
    } catch (const std::exception &e) {
        outcome.moveFailure = QString::fromUtf8(e.what());
    }
    return outcome;
}

// ---------------------------------------------------------------- the folder

bool CalendarsStorage::isCalendarFileName(const QString &name) const
{
    return velmora::isCalendarFileName(name, m_access->namesCaseBlind());
}

void CalendarsStorage::run_with_calendars_folder(FolderOp nextop, bool forcedask)
{
    const QString prior = m_settings.calendarsfolder();
    trace("prior calendars folder:", prior);
    const bool accessible = !prior.isEmpty() && m_access->folderAccessible(prior);
    if (accessible && !forcedask) {
        runFolderOp(nextop, prior);
        return;
    }
    ask_calendars_folder_info([this, nextop] { ask_calendars_folder(nextop); }, forcedask, nextop);
}

void CalendarsStorage::ask_calendars_folder(FolderOp nextop)
{
    FolderPicker *picker = m_access->picker();
    if (!picker) {
        emit folderChooserWanted(nextop);
        return;
    }
    QPointer<CalendarsStorage> self(this);
    picker->pickFolder([self, nextop](const QString &picked) {
        if (self)
            self->on_selection(picked, nextop);
    });
}

void CalendarsStorage::load_all_ics_files(const QString &folder)
{
    trace("loading from", folder.isEmpty() ? QStringLiteral("?") : folder);
    if (folder.isEmpty())
        return;
    QStringList names;
    if (const std::optional<QStringList> listing = m_access->listEntries(folder))
        for (const QString &name : *listing)
            if (isCalendarFileName(name))
                names << name;
    names = setAsideConflictCopies(names);
    if (names.isEmpty())
        no_calendar_files_message(pprintFolder(folder));
    // The tables are empty from here on; freeing the previous calendars' memory is left to the
    // worker, so a reload of a large folder does not stall the window.
    auto previous = std::make_shared<CalendarTables>(std::move(m_tables));
    clear_calendar_and_event_tables();
    beginTablesWork();
    QObject *blocker = m_popups.postBusyPopup(QStringLiteral("loading"), folderDisplayText());
    QPointer<QObject> guard(blocker);
    auto failed = std::make_shared<QList<QPair<QString, QString>>>();
    runOnWorker(
        [this, folder, names, failed, previous]() mutable {
            previous.reset();
            for (const QString &name : names) {
                try {
                    CalendarFileLook look;
                    const std::unique_ptr<QIODevice> file = m_access->openForLoad(folder, name, look);
                    parse_one_ics_file(*file, name);
                    if (look.exists)
                        note_file_read(name, look);
                } catch (const std::exception &e) {
                    trace("load failed:", name, e.what());
                    failed->append({name, QString::fromUtf8(e.what())});
                }
            }
        },
        [this, guard, failed, folder] { finishLoad(folder, *failed, guard.data()); });
}

void CalendarsStorage::watch_calendars_folder(const QString &folder)
{
    if (!m_access->watchesChanges())
        return;
    if (folder.isEmpty()) {
        watch_listed_calendars(folder, std::nullopt);
        return;
    }
    std::optional<QStringList> names;
    if (const std::optional<QStringList> entries = m_access->listEntries(folder)) {
        names.emplace();
        for (const QString &name : *entries)
            if (isCalendarFileName(name))
                *names << name;
    }
    watch_listed_calendars(folder, names);
}

void CalendarsStorage::watch_listed_calendars(const QString &folder, const std::optional<QStringList> &names)
{
    if (!m_access->watchesChanges())
        return;
    m_access->watch(folder, names, [this] { folder_changed_outside(); });
}

} // namespace velmora
