#include "storage.h"

#include "calendar_storage/calendarsync.h"
#include "calendar_storage/conflictmerge.h"
#include "calendar_storage/hangless.h"
#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/pcfiles.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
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



CalendarsStorage::CalendarsStorage(std::unique_ptr<FolderAccess> access, CalendarsFolderSetting &settings,
                                   CalendarTables &tables, int maxbackups, QObject *parent)
    : QObject(parent), maxbackups(maxbackups), m_access(std::move(access)), m_settings(settings), m_tables(tables)
{
    if (FolderPicker *picker = m_access->picker())
        picker->setPickedHandler([this](const QString &folder) { takePickedFolder(folder); });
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

void CalendarsStorage::ask_calendars_folder_info(bool forcedask, FolderOp nextop)
{
    FolderPrompt prompt;
    prompt.nextop = nextop;
    prompt.forcedask = forcedask;
    prompt.firstAsk = !std::exchange(folder_details_shown, true);
    prompt.caution = any_file_ops_since_empty && nextop == FolderOp::BackupAndSave;
    // No suggestion where the platform has no suggested folder (Android).
    prompt.suggestion = !platform().RunningOnAndroid && !default_calendar_folder_path().isEmpty();
    emit folderPromptWanted(prompt);
}

StorageBusy CalendarsStorage::beginBusy(StorageBusy::Kind kind)
{
    const StorageBusy busy{++m_lastBusyId, kind, folderDisplayText()};
    emit busyStarted(busy);
    return busy;
}

void CalendarsStorage::writeMineAtNextSave(const QStringList &calendars)
{
    for (const QString &name : calendars)
        m_writeMine.insert(name);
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
    const StorageBusy busy = beginBusy(StorageBusy::Kind::Saving);
    auto backupFails = std::make_shared<QStringList>();
    auto saveFails = std::make_shared<QStringList>();
    beginTablesWork();
    // Saved into another folder than the one read (after a lost folder was replaced by a pick):
    // the files there are not the ones read, so none counts as known.
    if (folderPathOrUri != m_watchedFolder)
        for (CalendarSyncState &state : m_tables.sync)
            state.file = CalendarFileIdentity();
    m_filesAtSave.clear();
    m_saveOutcome = SaveOutcome{};
    m_saveOutcome.folder = folderPathOrUri;
    m_anyMerged = false;
    runOnWorker(
        [this, folderPathOrUri, backupFails, saveFails] {
            *backupFails = backup_all_changed_ics_files(folderPathOrUri);
            if (backupFails->isEmpty())
                *saveFails = save_all_changed_ics_files(folderPathOrUri);
            // The files as found, and their parsed versions, are freed here, not on the GUI thread.
            m_filesAtSave.clear();
        },
        [this, busy, backupFails, saveFails, folderPathOrUri] {
            // The merged calendars are in the tables: the screens show them.
            if (m_anyMerged)
                emit calendarsLoaded();
            emit busyFinished(busy);
            SaveOutcome outcome = std::exchange(m_saveOutcome, SaveOutcome{});
            outcome.backupFailures = *backupFails;
            outcome.saveFailures = *saveFails;
            emit saveReported(outcome);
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
    NotMerged(const QString &icsfilename, RefusedSave::Why why, const QString &detail, bool writeMineHelps)
        : std::runtime_error(detail.toStdString()), refusal{icsfilename, why, detail, writeMineHelps, {}}
    {
    }
    RefusedSave refusal;
};

// How often a save looks again at a file that changed between its read and its rename.
constexpr int kSaveAttempts = 3;

} // namespace

QStringList CalendarsStorage::save_all_changed_ics_files(const QString &folderPathOrUri)
{
    trace("Generating to", folderPathOrUri);
    QStringList failed;
    for (const QString &icsfilename : changedCalendarNames(m_tables)) {
        try {
            saveChangedCalendar(folderPathOrUri, icsfilename);
        } catch (const NotMerged &e) {
            trace("Not merged:", icsfilename, int(e.refusal.why), e.what());
            RefusedSave refusal = e.refusal;
            refusal.copy = keepUnsavedCopy(folderPathOrUri, icsfilename);
            m_saveOutcome.refused << refusal;
            failed << icsfilename;
        } catch (const std::exception &e) {
            trace("Error while generating ICS file:", icsfilename, e.what());
            m_saveOutcome.failed << FailedSave{icsfilename, QString::fromUtf8(e.what()),
                                               keepUnsavedCopy(folderPathOrUri, icsfilename)};
            failed << icsfilename;
        }
    }
    return failed;
}

UnsavedCopy CalendarsStorage::keepUnsavedCopy(const QString &folder, const QString &icsfilename)
{
    // What the user edited is somewhere on disk, whatever became of the save.
    UnsavedCopy copy;
    try {
        const std::unique_ptr<ics::Document> *calendar = m_tables.calendars.find(icsfilename);
        if (!calendar || !*calendar)
            throw std::runtime_error("not in memory");
        const QString backupsSubfolder = m_access->backupsSubfolder(folder);
        if (backupsSubfolder.isEmpty())
            throw std::runtime_error("no backups folder");
        const QString name = unsavedCopyName(icsfilename, QDateTime::currentDateTime());
        m_access->writeBackup(backupsSubfolder, name, (*calendar)->serialize());
        copy.name = name;
    } catch (const std::exception &e) {
        trace("no copy of the unsaved calendar:", icsfilename, e.what());
        copy.failure = QString::fromUtf8(e.what());
    }
    return copy;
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
            throw NotMerged(icsfilename, RefusedSave::Why::Unreadable, file.read.error, false);
        const bool fileWasKnown = m_tables.sync[icsfilename].file.size >= 0;
        if (!file.read.look.exists && fileWasKnown && !writeMine)
            throw NotMerged(icsfilename, RefusedSave::Why::Removed, QStringLiteral("removed since the load"), true);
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
                throw NotMerged(icsfilename, RefusedSave::Why::KeptChanging, QString::fromUtf8(e.what()), true);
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
    m_saveOutcome.overwritten << OverwriteReport{icsfilename, conflictName};
}

void CalendarsStorage::mergeAndSave(const QString &folder, const QString &icsfilename, const FileAtSave &file)
{
    trace("merging with the file as changed elsewhere:", icsfilename);
    if (!file.parsed)
        throw NotMerged(icsfilename, RefusedSave::Why::TheirsUnreadable, file.parseError, true);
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
    CalendarMergeReport report;
    report.calendar = icsfilename;
    report.loadedCopyName = loadedCopyName;
    report.theirAdded = merge.theirAdded;
    report.theirChanged = merge.theirChanged;
    report.theirDeleted = merge.theirDeleted;
    report.conflicts = merge.conflicts;
    report.conflictCopyName = conflictName;
    report.keptOverDelete = merge.keptOverDelete;
    report.keptOverTheirDelete = merge.keptOverTheirDelete;
    m_saveOutcome.merged << report;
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
                                  const StorageBusy &busy)
{
    m_failedAtLoad = failed;
    m_writeMine.clear();
    endTablesWork(folder);
    emit calendarsLoaded();
    emit busyFinished(busy);
    emit loadReported(LoadOutcome{folder, failed});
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
    emit conflictCopiesFound(ConflictCopiesFound{folder, fresh});
    emit conflictCopiesOffered(names);
}

void CalendarsStorage::mergeFoundConflictCopies(const ConflictCopiesFound &found)
{
    // Found in another folder than the one in use now: its copies are not here.
    if (found.folder == m_settings.calendarsfolder())
        merge_conflict_copies(found.copies);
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
    const StorageBusy busy = beginBusy(StorageBusy::Kind::Merging);
    auto outcomes = std::make_shared<QList<ConflictCopyOutcome>>();
    runOnWorker(
        [this, folder, copies, outcomes] {
            for (const FoundConflictCopy &copy : copies)
                outcomes->append(mergeOneConflictCopy(folder, copy));
        },
        [this, busy, folder, outcomes] {
            m_lastConflictMerge = *outcomes;
            if (std::any_of(outcomes->cbegin(), outcomes->cend(),
                            [](const ConflictCopyOutcome &o) { return o.added + o.changed > 0; }))
                emit calendarsLoaded();
            emit busyFinished(busy);
            emit conflictMergeReported(*outcomes);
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
    ask_calendars_folder_info(forcedask, nextop);
}

void CalendarsStorage::ask_calendars_folder(FolderOp nextop)
{
    FolderPicker *picker = m_access->picker();
    if (!picker) {
        emit folderChooserWanted(nextop);
        return;
    }
    m_pickerNextop = nextop;
    if (!picker->pickFolder())
        m_pickerNextop.reset();
}

void CalendarsStorage::takePickedFolder(const QString &folder)
{
    // An answer that nothing waits for still changes the folder, and runs nothing.
    const std::optional<FolderOp> nextop = std::exchange(m_pickerNextop, std::nullopt);
    if (folder.isEmpty())
        return;
    m_settings.setCalendarsfolder(folder);
    emit calendarsFolderPicked(folder);
    if (nextop)
        runFolderOp(*nextop, folder);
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
    if (names.isEmpty()) {
        any_file_ops_since_empty = false;
        emit noCalendarFiles(pprintFolder(folder));
    }
    // The tables are empty from here on; freeing the previous calendars' memory is left to the
    // worker, so a reload of a large folder does not stall the window.
    auto previous = std::make_shared<CalendarTables>(std::move(m_tables));
    clear_calendar_and_event_tables();
    beginTablesWork();
    const StorageBusy busy = beginBusy(StorageBusy::Kind::Loading);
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
        [this, busy, failed, folder] { finishLoad(folder, *failed, busy); });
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
