// The storage object: the calendars folder, loading all calendars, and backup and save.
#pragma once

#include <QIODevice>
#include <QList>
#include <QPair>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace velmora {

class AppSettings;
class PopupInterface;
struct CalendarTables;

// The two operations that run with the calendars folder; the folder prompt's caution depends
// on which one was asked for.
enum class FolderOp { Load, BackupAndSave };

class CalendarsStorage : public QObject
{
    Q_OBJECT

public:
    // Messages go to `popups`, the folder is kept in `settings`, calendars are read into and
    // saved from `tables`. What the program above must do is signalled.
    CalendarsStorage(PopupInterface &popups, AppSettings &settings, CalendarTables &tables, int maxbackups,
                     QObject *parent = nullptr);
    ~CalendarsStorage() override;

    int maxbackups;
    bool folder_details_shown = false;
    std::atomic<bool> any_file_ops_since_empty{false};

    // Empties the three calendar tables in place.
    void clear_calendar_and_event_tables();
    void ask_calendars_folder_info(std::function<void()> nextop, bool forcedask, FolderOp rawnextop);
    void no_calendar_files_message(const QString &folderPathOrUri);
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
    enum class AddCalendarOutcome { Added, EmptyName, InvalidName, NameTooLong, AlreadyExists, FileInFolder };
    AddCalendarOutcome add_calendar(const QString &typed, const QString &folder);
    // The short message that tells the user an outcome.
    [[nodiscard]] static QString addCalendarMessage(AddCalendarOutcome outcome);

    // The calendars whose files the last load could not read, with the reader's first error
    // for each, in the order of the load. A save never replaces one of these files.
    [[nodiscard]] const QList<QPair<QString, QString>> &failedAtLoad() const { return m_failedAtLoad; }
    // Whether the last load named this calendar's file as failed; compared ignoring case, as
    // Home.ics and home.ics are one file on many file systems.
    [[nodiscard]] bool failedAtLoad(const QString &icsfilename) const;
    // "[b]Some files not loaded[/b]..." for these failures, each name and reason escaped.
    [[nodiscard]] static QString loadFailuresMessage(const QList<QPair<QString, QString>> &failures);

    // Platform operations.
    [[nodiscard]] virtual QString pprintFolder(const QString &folder) const = 0;
    [[nodiscard]] virtual QString default_calendar_folder_path() const = 0;
    virtual void run_with_calendars_folder(FolderOp nextop, bool forcedask = false) = 0;
    virtual void ask_calendars_folder(FolderOp nextop) = 0;
    virtual void load_all_ics_files(const QString &folder) = 0;
    virtual void save_one_ics_file(const QString &icsfilename, const QString &icsfolder, const QByteArray &icstext) = 0;
    // Whether the folder holds a file that a calendar of this name would be written to, as the
    // folder's own file system compares names; true when the folder cannot be asked in time.
    [[nodiscard]] virtual bool calendar_file_exists(const QString &folder, const QString &icsfilename) = 0;
    [[nodiscard]] virtual QString backups_get_subfolder(const QString &folder) = 0;
    [[nodiscard]] virtual QStringList backups_glob_dir(const QString &backupsSubfolder, const QString &icsfilename) = 0;
    virtual void backups_remove_file(const QString &prunee) = 0;
    virtual void backups_backup_file(const QString &folder, const QString &icsfilename, const QString &backupsSubfolder,
                                     const QString &backupname) = 0;

    // The folder-selection message texts.
    static const QString detailsText;
    static const QString cautionText;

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

protected:
    // Starts `work` on a worker thread; `done` runs on the GUI thread afterwards.
    void runOnWorker(std::function<void()> work, std::function<void()> done);

    PopupInterface &m_popups;
    AppSettings &m_settings;
    CalendarTables &m_tables;
    // Set by a load's completion only; a save's worker reads it behind the busy popup.
    QList<QPair<QString, QString>> m_failedAtLoad;
};

class CalendarsStorage_PCs : public CalendarsStorage
{
    Q_OBJECT

public:
    using CalendarsStorage::CalendarsStorage;

    [[nodiscard]] QString pprintFolder(const QString &folder) const override { return folder; }
    [[nodiscard]] QString default_calendar_folder_path() const override;
    void run_with_calendars_folder(FolderOp nextop, bool forcedask = false) override;
    void ask_calendars_folder(FolderOp nextop) override;
    void load_all_ics_files(const QString &folder) override;
    void save_one_ics_file(const QString &icsfilename, const QString &icsfolder, const QByteArray &icstext) override;
    [[nodiscard]] bool calendar_file_exists(const QString &folder, const QString &icsfilename) override;
    [[nodiscard]] QString backups_get_subfolder(const QString &folder) override;
    [[nodiscard]] QStringList backups_glob_dir(const QString &backupsSubfolder, const QString &icsfilename) override;
    void backups_remove_file(const QString &prunee) override;
    void backups_backup_file(const QString &folder, const QString &icsfilename, const QString &backupsSubfolder,
                             const QString &backupname) override;
};

} // namespace velmora
