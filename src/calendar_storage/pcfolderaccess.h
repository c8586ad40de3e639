// The calendars folder on PCs: a folder of the file system, read and written through pcfiles.h,
// with a change notifier on the folder and its calendar files.
#pragma once

#include "common/folderaccess.h"

#include <QStringList>
#include <functional>
#include <memory>

class QFileSystemWatcher;

namespace velmora {

class PcFolderAccess : public FolderAccess
{
public:
    PcFolderAccess();
    ~PcFolderAccess() override;

    // Case-sensitive: Work.ICS is not a calendar here.
    [[nodiscard]] bool namesCaseBlind() const override { return false; }
    [[nodiscard]] bool watchesChanges() const override { return true; }
    // The home folder, which holds the suggested calendars folder.
    [[nodiscard]] QString suggestedFolderParent() const override;

    // A folder on an offline network drive may hang its listing: a quarter second at most.
    [[nodiscard]] bool folderAccessible(const QString &folder) override;
    // Every entry, files or not: anything but a regular file named like a calendar fails to load, named.
    [[nodiscard]] std::optional<QStringList> listEntries(const QString &folder) override;
    [[nodiscard]] std::function<CalendarFileLooks()>
    calendarFileLooks(const QString &folder, std::function<bool(const QString &name)> isCalendar) override;
    // Opened without blocking and checked on the descriptor: a FIFO, a device or a huge file is refused.
    [[nodiscard]] std::unique_ptr<QIODevice> openForLoad(const QString &folder, const QString &name,
                                                         CalendarFileLook &look) override;
    [[nodiscard]] CalendarFileLook look(const QString &folder, const QString &name) override;
    [[nodiscard]] CalendarFileRead read(const QString &folder, const QString &name) override;
    // Atomically through a file renamed over it, or in place where it must be (pcfiles.h).
    void replace(const QString &folder, const QString &name, const QByteArray &bytes,
                 const CalendarFileRead *expected) override;
    // The file system answers for itself: on a case-blind one, home.ics exists when Home.ics does.
    [[nodiscard]] bool exists(const QString &folder, const QString &name) override;
    // One file when both names lead to the same file of the folder's file system.
    [[nodiscard]] bool sameFile(const QString &folder, const QString &a, const QString &b) override;

    // The backups' handles are their full paths.
    [[nodiscard]] QString backupsSubfolder(const QString &folder) override;
    [[nodiscard]] QStringList backupsOf(const QString &backupsSubfolder, const QString &name, BackupKind kind) override;
    void removeBackup(const QString &backupsSubfolder, const QString &backup) override;
    void backUp(const QString &folder, const QString &name, const QString &backupsSubfolder,
                const QString &backupName) override;
    void writeBackup(const QString &backupsSubfolder, const QString &backupName, const QByteArray &bytes) override;
    QString moveToBackups(const QString &folder, const QString &name, const QString &backupsSubfolder) override;

    void watch(const QString &folder, const std::optional<QStringList> &names, std::function<void()> changed) override;
    // What the change notifier watches now (tests).
    [[nodiscard]] QStringList watchedPaths() const;

private:
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::function<void()> m_changed;
};

} // namespace velmora
