// The storage object: the calendars folder, loading all calendars, and backup and save.
#pragma once

#include "calendar_storage/calendarsync.h"
#include "calendar_storage/conflictcopies.h"
#include "calendar_storage/storageoutcomes.h"
#include "common/folderaccess.h"

#include <QHash>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class CalendarsFolderSetting;
struct CalendarTables;

class CalendarsStorage : public QObject
{
    Q_OBJECT

public:
    // The folder's files are reached through `access`, the folder is kept in `settings`,
    // calendars are read into and saved from `tables`. What the operations come to, and what the
    // program above must do, is signalled (storageoutcomes.h); nothing here talks to the user.
    CalendarsStorage(std::unique_ptr<FolderAccess> access, CalendarsFolderSetting &settings, CalendarTables &tables,
                     int maxbackups, QObject *parent = nullptr);
    ~CalendarsStorage() override;

    int maxbackups;
    bool folder_details_shown = false; // the folder prompt explained the folder's use
    std::atomic<bool> any_file_ops_since_empty{false};

    // Empties the three calendar tables in place.
    void clear_calendar_and_event_tables();
    // Has the user asked for a folder for `nextop` (folderPromptWanted), then the picker.
    void ask_calendars_folder_info(bool forcedask, FolderOp nextop);
    // Reads one calendar file, open for reading, into the tables, whole or not at all; throws
    // when it cannot be read or parsed. The caller opens and closes the file.
    void parse_one_ics_file(QIODevice &stream, const QString &icsfilebasename);

    void backup_and_save_all_changed_ics_files(const QString &folderPathOrUri);
    [[nodiscard]] QStringList backup_all_changed_ics_files(const QString &folderPathOrUri);
    [[nodiscard]] QStringList save_all_changed_ics_files(const QString &folderPathOrUri);

    // Runs the operation with the folder.
    void runFolderOp(FolderOp op, const QString &folder);
    // A folder picked for `nextop`: kept in the settings, announced, then used. An empty pick does nothing.
    void on_selection(const QString &pickedPath, FolderOp nextop);

    // The text the popups show for the calendars folder of the settings.
    [[nodiscard]] QString folderDisplayText() const;

    // Adds an empty calendar named `typed` (".ics" appended when missing) to the tables,
    // marked changed, unless the name is unfit or taken in the tables or in `folder`.
    using AddCalendarOutcome = velmora::AddCalendarOutcome;
    AddCalendarOutcome add_calendar(const QString &typed, const QString &folder);

    // The calendars whose files the last load could not read, with the reader's first error
    // for each, in the order of the load. A save never replaces one of these files.
    [[nodiscard]] const QList<QPair<QString, QString>> &failedAtLoad() const { return m_failedAtLoad; }
    // Whether the last load named this calendar's file as failed; compared ignoring case, as
    // Home.ics and home.ics are one file on many file systems.
    [[nodiscard]] bool failedAtLoad(const QString &icsfilename) const;

    // Merges each conflict copy into its calendar as held in memory, on a worker while busy,
    // then moves the copy into the backups subfolder; ends with conflictMergeReported and
    // conflictMergeFinished. Waits for a load or save that runs.
    void merge_conflict_copies(const QList<FoundConflictCopy> &copies);
    // The user chose to merge copies that were found: merged when their folder is still the one in use.
    void mergeFoundConflictCopies(const ConflictCopiesFound &found);
    // The outcomes of the last merge of conflict copies.
    [[nodiscard]] const QList<ConflictCopyOutcome> &lastConflictMerge() const { return m_lastConflictMerge; }
    // The user chose Write Mine for these refused calendars: their next save writes this run's
    // version over whatever their files hold.
    void writeMineAtNextSave(const QStringList &calendars);

    // The platform's file work.
    [[nodiscard]] FolderAccess &access() const { return *m_access; }
    // The folder's text made readable for messages.
    [[nodiscard]] QString pprintFolder(const QString &folder) const { return m_access->prettyFolder(folder); }
    // Where the suggested calendars folder is made; empty where there is none.
    [[nodiscard]] QString default_calendar_folder_path() const { return m_access->suggestedFolderParent(); }
    // Runs the operation with the folder of the settings, asking for one first when it cannot
    // be used (or when `forcedask`).
    void run_with_calendars_folder(FolderOp nextop, bool forcedask = false);
    // The platform's picker, or folderChooserWanted where the program shows its own chooser.
    void ask_calendars_folder(FolderOp nextop);
    void load_all_ics_files(const QString &folder);

    // While held, outside changes are not read into the tables (a dialog shows an event of
    // them); they are read once released.
    void setReloadHeld(bool held);
    [[nodiscard]] bool reloadHeld() const { return m_reloadHeld; }
    // A change seen while held or busy waits to be looked at.
    [[nodiscard]] bool outsideChangeWaiting() const { return m_changePending; }
    // How long the folder must be quiet before a change is read (then read only once a second
    // look finds the same sizes and times).
    void setSettleTime(int milliseconds) { m_settleTimer.setInterval(milliseconds); }
    [[nodiscard]] int settleTime() const { return m_settleTimer.interval(); }

    // Runs on the save's worker right before a calendar's file is replaced (tests put another
    // program's write there); empty: nothing.
    void setBeforeReplaceHook(std::function<void(const QString &icsfilename)> hook)
    {
        m_beforeReplaceHook = std::move(hook);
    }

signals:
    // A save's worker finished; for tests and benchmarks.
    void saveFinished(const QStringList &backupFails, const QStringList &saveFails);
    // The tables hold the folder's calendars now: the screens refill (before the busy popup turns
    // to its finished state).
    void calendarsLoaded();
    void loadFinished(const QStringList &failed);
    // The user must pick a folder for `nextop`; whoever shows the chooser calls on_selection.
    void folderChooserWanted(velmora::FolderOp nextop);
    // A folder was picked and kept in the settings.
    void calendarsFolderPicked(const QString &path);
    // Calendars changed, added or removed by another program were read into the tables (each
    // name once), after calendarsLoaded had the screens refill.
    void calendarsReloaded(const QStringList &names);
    // A changed calendar file did not read (half written, or not a calendar); it is looked at
    // again when it changes.
    void outsideFileNotRead(const QString &name);
    // Conflict copies to offer for a merge (at a load, or when the watcher found them); then
    // conflictCopiesOffered, once they were offered.
    void conflictCopiesFound(const velmora::ConflictCopiesFound &found);
    void conflictCopiesOffered(const QStringList &copyNames);
    // A merge of conflict copies ended; lastConflictMerge tells what became of each.
    void conflictMergeReported(const QList<velmora::ConflictCopyOutcome> &outcomes);
    void conflictMergeFinished();
    // A load, save or merge runs from busyStarted to busyFinished of the same id.
    void busyStarted(const velmora::StorageBusy &busy);
    void busyFinished(const velmora::StorageBusy &busy);
    // The user must be asked for a folder; ask_calendars_folder(prompt.nextop) once they were.
    void folderPromptWanted(const velmora::FolderPrompt &prompt);
    // A load found no calendar file in the folder (shown readably).
    void noCalendarFiles(const QString &folderText);
    // What a load and a save came to, once the screens show it and the busy time ended.
    void loadReported(const velmora::LoadOutcome &outcome);
    void saveReported(const velmora::SaveOutcome &outcome);

private:
    // Starts `work` on a worker thread; `done` runs on the GUI thread afterwards.
    void runOnWorker(std::function<void()> work, std::function<void()> done);
    // A load worker read this calendar's file, which looked so when opened.
    void note_file_read(const QString &icsfilename, const CalendarFileLook &look);
    // The platform's notifier saw the watched folder or a calendar file change.
    void folder_changed_outside();
    // A load or save starts or ends: outside changes wait, and reads begun before are dropped.
    void beginTablesWork();
    void endTablesWork(const QString &folder);
    // The calendar files a load found: the conflict copies of calendars among them are set aside,
    // to be offered for a merge once loaded; the calendars to load are returned.
    [[nodiscard]] QStringList setAsideConflictCopies(const QStringList &calendarFileNames);
    // The end of a load, on the GUI thread: the screens refill, the busy time ends, and the
    // files that could not be read are reported.
    void finishLoad(const QString &folder, const QList<QPair<QString, QString>> &failed, const StorageBusy &busy);
    // A busy time of this kind begins, with the folder of the settings.
    [[nodiscard]] StorageBusy beginBusy(StorageBusy::Kind kind);

    // Watches the folder and its calendar files after each load and save, where the platform can.
    void watch_calendars_folder(const QString &folder);
    void watch_listed_calendars(const QString &folder, const std::optional<QStringList> &names);
    [[nodiscard]] bool isCalendarFileName(const QString &name) const;
    // The platform's picker picked `folder`.
    void takePickedFolder(const QString &folder);

    std::unique_ptr<FolderAccess> m_access;
    CalendarsFolderSetting &m_settings;
    CalendarTables &m_tables;
    // Set by a load's completion only; a save's worker reads it behind the busy popup.
    QList<QPair<QString, QString>> m_failedAtLoad;

    // One changed calendar's file as the save found it.
    struct FileAtSave {
        CalendarFileRead read;
        bool unchanged = false; // the bytes this run read or last wrote
        // Changed: the file read as a calendar of its own, or why it does not read.
        std::shared_ptr<CalendarTables> parsed;
        QString parseError;
    };
    [[nodiscard]] FileAtSave lookAtFileForSave(const QString &folder, const QString &icsfilename);
    // Backs up, merges and writes one changed calendar, looking again at a file that changes
    // meanwhile; throws when it is not saved.
    void saveChangedCalendar(const QString &folder, const QString &icsfilename);
    void writeOurs(const QString &folder, const QString &icsfilename, const CalendarFileRead &expected);
    void mergeAndSave(const QString &folder, const QString &icsfilename, const FileAtSave &file);
    void writeMineOver(const QString &folder, const QString &icsfilename, const FileAtSave &file);
    void replaceCalendarFile(const QString &folder, const QString &icsfilename, const QByteArray &bytes,
                             const CalendarFileRead &expected);
    // Writes the calendar as it is in memory beside the backups; says where, or why not.
    [[nodiscard]] UnsavedCopy keepUnsavedCopy(const QString &folder, const QString &icsfilename);
    [[nodiscard]] bool failedAtLoadHere(const QString &folder, const QString &icsfilename);
    void pruneSideFiles(const QString &backupsSubfolder, const QStringList &prunees);
    void pruneConflictCopies(const QString &backupsSubfolder, const QString &icsfilename);
    // Asks once per run whether to merge these copies, found in `folder`; those asked about
    // before are left out.
    void offerConflictCopies(const QString &folder, const QList<FoundConflictCopy> &copies);
    [[nodiscard]] ConflictCopyOutcome mergeOneConflictCopy(const QString &folder, const FoundConflictCopy &copy);
    // A free name for the versions that gave way: two merges in one second get two files.
    [[nodiscard]] QString freeConflictCopyName(const QString &backupsSubfolder, const QString &icsfilename);
    void checkOutsideChanges();
    void considerLooks(const QString &folder, const CalendarFileLooks &looks);
    void readOutsideChanges(const QString &folder, const QStringList &names);

    // The save worker's findings, read by its completion.
    QHash<QString, FileAtSave> m_filesAtSave;
    SaveOutcome m_saveOutcome;
    bool m_anyMerged = false;
    // Calendars whose next save writes this run's version over whatever the file holds; set by
    // Write Mine between saves, read by the save's worker, forgotten at a load.
    QSet<QString> m_writeMine;

    std::function<void(const QString &icsfilename)> m_beforeReplaceHook;
    QTimer m_settleTimer;
    bool m_reloadHeld = false;
    bool m_tablesWork = false;    // a load or save runs
    bool m_outsideRead = false;   // outside changes are being read aside
    bool m_changePending = false; // a change came while held or busy
    quint64 m_generation = 0;     // advanced by every load and save
    QString m_watchedFolder;
    QStringList m_lastListing; // the calendar files the last look found
    QHash<QString, CalendarFileLook> m_firstLooks;    // changed files awaiting a second, equal look
    QHash<QString, CalendarFileLook> m_rejectedLooks; // files that did not read, until they change
    // Conflict copies: found by the last load, waiting for the watcher's reads, asked about in
    // this run (whatever the answer), and the merge waiting for a load or save to end.
    QList<FoundConflictCopy> m_copiesAtLoad;
    QList<FoundConflictCopy> m_copiesToOffer;
    QSet<QString> m_conflictCopiesAsked;
    QList<FoundConflictCopy> m_mergeWaiting;
    QList<ConflictCopyOutcome> m_lastConflictMerge;
    quint64 m_lastBusyId = 0;
    std::optional<FolderOp> m_pickerNextop; // what the open platform picker was asked for
};

} // namespace velmora
