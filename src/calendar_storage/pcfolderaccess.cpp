/*
 * Does the calendars folder's work on a PC's file system. Most calls join folder and name into a
 * path and hand it to the functions of pcfiles.h, whose exceptions pass through to the caller.
 * Questions that an offline drive could stall are asked with a time limit and a fallback answer,
 * or handed back as a function for a worker to run. Apart from the change watcher and its callback
 * the class keeps no state, so every call names its folder anew.
 */
#include "pcfolderaccess.h"

#include "calendar_storage/hangless.h"
#include "calendar_storage/pcfiles.h"
#include "common/common.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>
#include <sys/stat.h>

namespace velmora {

// Both are defined here because the header only declares QFileSystemWatcher, and the unique_ptr
// needs the full type to delete it.
PcFolderAccess::PcFolderAccess() = default;
PcFolderAccess::~PcFolderAccess() = default;

QString PcFolderAccess::suggestedFolderParent() const
{
    return QDir::homePath();
}

bool PcFolderAccess::folderAccessible(const QString &folder)
{
    return try_listdir_nohang(folder);
}

std::optional<QStringList> PcFolderAccess::listEntries(const QString &folder)
{
    // The task owns copies of the lister and the folder, so it refers to nothing of this object or
    // of the caller. The fallback nullopt differs from an empty list, which is a folder without
    // entries.
    const FolderLister lister = folderLister();
    return try_any_nohang([lister, folder] { return std::optional<QStringList>(lister(folder)); }, kNohangWaitSeconds,
                          std::nullopt);
}

std::function<CalendarFileLooks()> PcFolderAccess::calendarFileLooks(const QString &folder,
                                                                     std::function<bool(const QString &)> isCalendar)
{
    // Runs on a worker, so a dead network drive stalls only that worker.
    return [lister = folderLister(), folder, isCalendar = std::move(isCalendar)]() -> CalendarFileLooks {
        // No std::exception leaves the worker: a failed listing becomes nullopt, while a folder
        // without calendars gives an empty hash.
        try {
            QHash<QString, CalendarFileLook> looks;
            for (const QString &name : lister(folder))
                if (isCalendar(name))
                    looks.insert(name, calendar_file_look(QDir(folder).filePath(name)));
            return looks;
        } catch (const std::exception &e) {
            trace("cannot list the calendars folder:", e.what());
            return std::nullopt;
        }
    };
}

std::unique_ptr<QIODevice> PcFolderAccess::openForLoad(const QString &folder, const QString &name,
                                                       CalendarFileLook &look)
{
    auto file = std::make_unique<QFile>();
    const QString refusal = openCalendarFileForReading(QDir(folder).filePath(name), *file);
    if (!refusal.isEmpty())
        throw FileOpError(refusal.toStdString());
    // How the file looked as it was opened: a change during the read then counts as a change
    // since the load.
    struct stat st {};
    // Asked of the open descriptor, since the path could by now lead to another file. The time is
    // in nanoseconds, widened to 64 bits before multiplying: 2 s and 5 ns give 2000000005. If
    // fstat fails, the look stays at its defaults and the file is still returned.
    look = ::fstat(file->handle(), &st) == 0
        ? CalendarFileLook{true, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec}
        : CalendarFileLook{};
    return file;
}

CalendarFileLook PcFolderAccess::look(const QString &folder, const QString &name)
{
    return calendar_file_look(QDir(folder).filePath(name));
}

CalendarFileRead PcFolderAccess::read(const QString &folder, const QString &name)
{
    return read_calendar_file(QDir(folder).filePath(name));
}

void PcFolderAccess::replace(const QString &folder, const QString &name, const QByteArray &bytes,
                             const CalendarFileRead *expected)
{
    save_one_ics_file(name, folder, bytes, expected);
}

bool PcFolderAccess::exists(const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name);
    // Without an answer in time the name counts as existing, so a slow drive never makes a taken
    // name look free.
    return try_any_nohang([path] { return QFileInfo::exists(path); }, kNohangWaitSeconds, true);
}

bool PcFolderAccess::sameFile(const QString &folder, const QString &a, const QString &b)
{
    // Inode numbers are unique only within one device, so both must match. stat follows symbolic
    // links, so a link and its target are one file; a name that cannot be looked up equals
    // nothing, not even itself.
    struct stat first {};
    struct stat second {};
    return ::stat(QFile::encodeName(QDir(folder).filePath(a)).constData(), &first) == 0
        && ::stat(QFile::encodeName(QDir(folder).filePath(b)).constData(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

QString PcFolderAccess::backupsSubfolder(const QString &folder)
{
    return backups_get_subfolder(folder);
}

QStringList PcFolderAccess::backupsOf(const QString &backupsSubfolder, const QString &name, BackupKind kind)
{
    return backups_glob_dir(backupsSubfolder, name, kind);
}

void PcFolderAccess::removeBackup(const QString &backupsSubfolder, const QString &backup)
{
    Q_UNUSED(backupsSubfolder);
    backups_remove_file(backup);
}

void PcFolderAccess::backUp(const QString &folder, const QString &name, const QString &backupsSubfolder,
                            const QString &backupName)
{
    backups_backup_file(folder, name, backupsSubfolder, backupName);
}

void PcFolderAccess::writeBackup(const QString &backupsSubfolder, const QString &backupName, const QByteArray &bytes)
{
    backups_write_file(backupsSubfolder, backupName, bytes);
}

QString PcFolderAccess::moveToBackups(const QString &folder, const QString &name, const QString &backupsSubfolder)
{
    return backups_move_file(folder, name, backupsSubfolder);
}

QStringList PcFolderAccess::watchedPaths() const
{
    return m_watcher ? m_watcher->directories() + m_watcher->files() : QStringList();
}

void PcFolderAccess::watch(const QString &folder, const std::optional<QStringList> &names, std::function<void()> changed)
{
    // The connections are made once, with the watcher, and read m_changed when they fire, so a
    // later call swaps the callback without connecting again.
    m_changed = std::move(changed);
    if (!m_watcher) {
        m_watcher = std::make_unique<QFileSystemWatcher>();
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(), [this] {
            if (m_changed)
                m_changed();
        });
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, m_watcher.get(), [this] {
            if (m_changed)
                m_changed();
        });
    }
    // Asked of the watcher each time, not remembered, because Qt drops a file from its list once
    // it is removed or renamed.
    const QStringList watchedList = m_watcher->directories() + m_watcher->files();
    const QSet<QString> watched(watchedList.cbegin(), watchedList.cend());
    // The folder tells of files added, removed and replaced by a rename; each calendar file of
    // writes in place. A file replaced by a rename is a new file: it is added again here.
    QSet<QString> wanted;
    if (!folder.isEmpty() && names) {
        wanted.insert(folder);
        for (const QString &name : *names)
            wanted.insert(QDir(folder).filePath(name));
    } else if (!folder.isEmpty()) {
        // The folder is gone, or cannot be listed: the folder above it tells when it is made again.
        if (QFileInfo(folder).isDir())
            wanted.insert(folder);
        // The root folder is its own parent, hence the comparison.
        const QString above = QFileInfo(folder).absolutePath();
        if (above != folder && QFileInfo(above).isDir())
            wanted.insert(above);
    }
    // Only the difference is applied: with F, a and b watched and F, b and c wanted, a is removed,
    // c is added, and F and b stay undisturbed. An empty folder name wants nothing, which ends all
    // watching.
    const QSet<QString> stale = watched - wanted;
    if (!stale.isEmpty())
        m_watcher->removePaths(stale.values());
    const QSet<QString> missing = wanted - watched;
    if (!missing.isEmpty())
        m_watcher->addPaths(missing.values());
}

} // namespace velmora
