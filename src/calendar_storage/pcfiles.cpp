#include "pcfiles.h"

#include "common/common.h"
#include "common/filewritegate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

[[noreturn]] void fail(const QString &what)
{
    throw FileOpError(what.toStdString());
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// "cannot write /path/home.ics: No space left on device"
[[noreturn]] void failWithErrno(const QString &what, const QString &path, int error)
{
    fail(what + QLatin1Char(' ') + path + QStringLiteral(": ") + errnoText(error));
}

// Closes a descriptor when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }
    // Closes now; the error of the close, or 0.
    int close()
    {
        if (m_fd < 0)
            return 0;
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// Writes all of `bytes` at `offset`; 0, or the error.
int writeFully(int fd, QByteArrayView bytes, off_t offset)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(fd, bytes.data() + done, size_t(bytes.size() - done), offset + off_t(done));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += wrote;
    }
    return 0;
}

// Whether a temporary file could be made in the folder. Asked of the system itself, so that an
// immutable folder or one without write permission counts, whoever runs the program.
bool folderTakesNewFiles(const QString &folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

// A new, empty file of a short name of its own in `folder`, for a file that replaces another
// by a rename: the calendar's own name may leave no room for a suffix. -1 with errno set when
// none can be made. The system's umask applies, as to any new file.
int createTemporaryFile(const QString &folder, QString &path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = QDir(folder).filePath(QStringLiteral(".velmora-%1.tmp")
                                         .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Room for a file to grow to `size` bytes on its disk: reserved in the file itself, or proven
// with a scratch file in `scratchFolder` where the file system cannot reserve. Throws when the
// disk has no room, before the file is touched.
void reserveRoom(int fd, const QString &target, const QByteArray &content, qint64 oldSize, const QString &scratchFolder)
{
    if (content.size() <= oldSize)
        return;
#if defined(__linux__)
    const int reserved = ::posix_fallocate(fd, 0, off_t(content.size()));
    if (reserved == 0)
        return;
    if (reserved != EOPNOTSUPP && reserved != EINVAL && reserved != ENOSYS)
        failWithErrno(QStringLiteral("no room to write"), target, reserved);
#else
    Q_UNUSED(fd);
#endif
    // Only a scratch file on the same disk tells whether the growth fits.
    struct stat calendarDisk {};
    struct stat scratchDisk {};
    if (::fstat(fd, &calendarDisk) != 0 || ::stat(QFile::encodeName(scratchFolder).constData(), &scratchDisk) != 0
        || calendarDisk.st_dev != scratchDisk.st_dev || !folderTakesNewFiles(scratchFolder)) {
        trace("no way to reserve room before writing in place:", target);
        return;
    }
    reserveRoomWithScratchFile(scratchFolder, QByteArrayView(content).sliced(qsizetype(oldSize)));
}

// The whole calendar written over the old file's bytes, for a calendar that cannot be replaced
// by a rename (a second hard link, an owner that cannot be kept, a folder that takes no new
// files), and only after its backup was taken. Nothing is cut before the new bytes are in:
// room is reserved first, the bytes written over the old ones, and only then is the file cut
// to the new size.
void writeInPlace(const QString &target, const QString &real, const QByteArray &icstext,
                  const CalendarFileRead *expected, const QString &scratchFolder)
{
    trace("writing in place:", target);
    const Descriptor fd(::open(QFile::encodeName(real).constData(), O_WRONLY | O_CLOEXEC));
    if (!fd.valid())
        failWithErrno(QStringLiteral("cannot write"), target, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        failWithErrno(QStringLiteral("cannot write"), target, errno);
    if (!S_ISREG(st.st_mode))
        fail(QStringLiteral("not a regular file: ") + target);
    if (expected && !stillAsRead(target, *expected))
        throw FileChangedError(QStringLiteral("changed while it was being saved: %1").arg(target).toStdString());
    reserveRoom(fd.get(), target, icstext, st.st_size, scratchFolder);
    if (const int error = writeFully(fd.get(), icstext, 0))
        failWithErrno(QStringLiteral("cannot write"), target, error);
    if (::ftruncate(fd.get(), off_t(icstext.size())) != 0 || ::fsync(fd.get()) != 0)
        failWithErrno(QStringLiteral("cannot write"), target, errno);
}

} // namespace

QString openCalendarFileForReading(const QString &path, QFile &file)
{
    // Opened without blocking, then checked on the open descriptor itself, so that a FIFO
    // swapped in after a check cannot stall the load and a device is never read.
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("cannot open the file: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    QString refusal;
    if (::fstat(fd, &st) != 0)
        refusal = QStringLiteral("cannot read the file's details");
    else if (!S_ISREG(st.st_mode))
        refusal = QStringLiteral("not a regular file: not read");
    else if (st.st_size > kMaxCalendarFileBytes)
        refusal = QStringLiteral("file of %1 MB, larger than the %2 MB a calendar may have: not read")
                      .arg(st.st_size / (1024 * 1024))
                      .arg(kMaxCalendarFileBytes / (1024 * 1024));
    if (refusal.isEmpty()) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            refusal = QStringLiteral("cannot read the file");
    }
    if (!refusal.isEmpty()) {
        ::close(fd);
        return refusal;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QStringLiteral("cannot open the file: ") + file.errorString();
    }
    return {};
}

bool stillAsRead(const QString &path, const CalendarFileRead &expected)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (!expected.look.exists) {
        struct stat st {};
        return ::lstat(encoded.constData(), &st) != 0 && errno == ENOENT;
    }
    QFile file;
    if (!openCalendarFileForReading(path, file).isEmpty())
        return false;
    struct stat opened {};
    if (::fstat(file.handle(), &opened) != 0)
        return false;
    const CalendarFileLook look{true, qint64(opened.st_size),
                                qint64(opened.st_mtim.tv_sec) * 1000000000 + opened.st_mtim.tv_nsec};
    if (look != expected.look || expected.bytes.size() != opened.st_size)
        return false;
    // The bytes too, in pieces: a sync tool may keep the size and the time of what it rewrote.
    QByteArray piece(qsizetype(1) << 20, Qt::Uninitialized);
    for (qsizetype at = 0; at < expected.bytes.size();) {
        const qint64 got = file.read(piece.data(), std::min<qint64>(piece.size(), expected.bytes.size() - at));
        if (got <= 0 || std::memcmp(piece.constData(), expected.bytes.constData() + at, size_t(got)) != 0)
            return false;
        at += got;
    }
    // Still the file that its name leads to: not one renamed over it while it was compared.
    struct stat named {};
    return ::stat(encoded.constData(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

void reserveRoomWithScratchFile(const QString &folder, QByteArrayView content)
{
    QString scratch;
    const Descriptor fd(createTemporaryFile(folder, scratch));
    if (!fd.valid())
        failWithErrno(QStringLiteral("cannot make a scratch file in"), folder, errno);
    const auto remove = qScopeGuard([&scratch] { ::unlink(QFile::encodeName(scratch).constData()); });
    int error = writeFully(fd.get(), content, 0);
    if (error == 0 && ::fsync(fd.get()) != 0)
        error = errno;
    if (error != 0)
        failWithErrno(QStringLiteral("no room to write in"), folder, error);
}

void save_one_ics_file(const QString &icsfilename, const QString &icsfolder, const QByteArray &icstext,
                       const CalendarFileRead *expected)
{
    const QString target = QDir(icsfolder).filePath(icsfilename);
    const QByteArray targetName = QFile::encodeName(target);
    struct stat old {};
    const bool exists = ::stat(targetName.constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        failWithErrno(QStringLiteral("cannot look at"), target, errno);
    if (!exists)
        trace("creating new ics file:", icsfilename);
    if (exists && !S_ISREG(old.st_mode)) {
        // Put there since the save read a calendar: the save looks again.
        if (expected && expected->look.exists)
            throw FileChangedError(QStringLiteral("changed while it was being saved: %1").arg(target).toStdString());
        fail(QStringLiteral("not a regular file: ") + target);
    }
    // A calendar marked read-only stays as it is, whoever runs the program: without this the
    // rename would replace it anyway.
    if (exists && (!(old.st_mode & S_IWUSR) || ::access(targetName.constData(), W_OK) != 0))
        fail(QStringLiteral("calendar file is read-only: ") + target);
    // The file replaced is the calendar itself, or what its symbolic link leads to.
    QString real = target;
    if (exists) {
        if (char *resolved = ::realpath(targetName.constData(), nullptr)) {
            real = QFile::decodeName(resolved);
            std::free(resolved);
        }
    }
    const QString folder = QFileInfo(real).absolutePath();
    const QString scratchFolder = QDir(icsfolder).filePath(BACKUPS_SUBDIR_NAME);
    // From here until the file is whole, a closing process waits.
    const FileWriteScope writing;
    // A second name for the calendar would keep the old bytes after a rename.
    if (exists && (old.st_nlink > 1 || !folderTakesNewFiles(folder))) {
        writeInPlace(target, real, icstext, expected, scratchFolder);
        return;
    }
    QString temporary;
    Descriptor fd(createTemporaryFile(folder, temporary));
    if (!fd.valid()) {
        const int error = errno;
        // A folder that refuses the temporary file for want of permission: in place, as above.
        if (exists && (error == EACCES || error == EPERM || error == EROFS)) {
            writeInPlace(target, real, icstext, expected, scratchFolder);
            return;
        }
        failWithErrno(QStringLiteral("cannot create a file beside"), target, error);
    }
    auto removeTemporary = qScopeGuard([&temporary] { ::unlink(QFile::encodeName(temporary).constData()); });
    if (const int error = writeFully(fd.get(), icstext, 0))
        failWithErrno(QStringLiteral("cannot write"), target, error);
    if (exists) {
        // Owner and group first: a change of owner may clear mode bits.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
            // Not ours to give away: written in place, the calendar keeps its owner.
            fd.close();
            removeTemporary.dismiss();
            ::unlink(QFile::encodeName(temporary).constData());
            writeInPlace(target, real, icstext, expected, scratchFolder);
            return;
        }
        if (::fchmod(fd.get(), old.st_mode & 07777) != 0)
            failWithErrno(QStringLiteral("cannot keep the permissions of"), target, errno);
    }
    if (::fdatasync(fd.get()) != 0)
        failWithErrno(QStringLiteral("cannot write"), target, errno);
    if (const int error = fd.close())
        failWithErrno(QStringLiteral("cannot write"), target, error);
    // Compare, then replace: what another program wrote since the read is never lost here.
    if (expected && !stillAsRead(target, *expected))
        throw FileChangedError(QStringLiteral("changed while it was being saved: %1").arg(target).toStdString());
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(real).constData()) != 0)
        failWithErrno(QStringLiteral("cannot replace"), target, errno);
    removeTemporary.dismiss();
}

QString backups_get_subfolder(const QString &icsfolderPath)
{
    const QString path = QDir(icsfolderPath).filePath(BACKUPS_SUBDIR_NAME);
    const QFileInfo info(path);
    if (!info.exists() && !QDir(icsfolderPath).mkdir(BACKUPS_SUBDIR_NAME)) {
        trace("cannot make backups folder:", path);
        return {};
    }
    if (!QFileInfo(path).isDir()) {
        trace("backups folder is not a folder:", path);
        return {};
    }
    return path;
}

QStringList backups_glob_dir(const QString &backupsSubfolderPath, const QString &icsfilename, BackupKind kind)
{
    QDir dir(backupsSubfolderPath);
    if (!dir.exists() || !dir.isReadable())
        fail(QStringLiteral("cannot list ") + backupsSubfolderPath);
    QStringList matches;
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        if (kind == BackupKind::Backup ? isBackupOf(entry, icsfilename) : isConflictCopyOf(entry, icsfilename))
            matches << dir.filePath(entry);
    return matches;
}

void backups_remove_file(const QString &pruneePath)
{
    if (!QFile::remove(pruneePath))
        fail(QStringLiteral("cannot delete ") + pruneePath);
}

void backups_backup_file(const QString &folderPath, const QString &icsfilename, const QString &backupsSubfolder,
                         const QString &backupname)
{
    const QString source = QDir(folderPath).filePath(icsfilename);
    const QString target = QDir(backupsSubfolder).filePath(backupname);
    // The times are taken before the read, which may itself advance the access time.
    struct stat st {};
    const QByteArray sourceName = QFile::encodeName(source);
    const bool haveTimes = ::stat(sourceName.constData(), &st) == 0;
    // Read as a load reads: a FIFO, a device or a huge file swapped in is refused, not read.
    const CalendarFileRead read = read_calendar_file(source);
    if (!read.look.exists) {
        trace("no file to backup:", icsfilename);
        return;
    }
    if (!read.error.isEmpty())
        fail(QStringLiteral("cannot back up ") + source + QStringLiteral(": ") + read.error);
    const QByteArray &bytes = read.bytes;
    // Two backups in one second share a name: the second replaces the first.
    const FileWriteScope writing;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        fail(QStringLiteral("cannot write ") + target);
    QFile::setPermissions(target, QFileInfo(source).permissions());
    const QByteArray targetName = QFile::encodeName(target);
    if (haveTimes) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::utimensat(AT_FDCWD, targetName.constData(), times, 0) != 0)
            fail(QStringLiteral("cannot set times of ") + target);
    }
}

namespace {
CalendarFileLook lookOf(const struct stat &st)
{
    return CalendarFileLook{true, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
} // namespace

CalendarFileLook calendar_file_look(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return lookOf(st);
}

CalendarFileRead read_calendar_file(const QString &path)
{
    CalendarFileRead result;
    QFile file;
    const QString refusal = openCalendarFileForReading(path, file);
    if (!refusal.isEmpty()) {
        result.look = calendar_file_look(path);
        if (result.look.exists) // otherwise it is gone, which is no read error
            result.error = refusal;
        return result;
    }
    struct stat st {};
    if (::fstat(file.handle(), &st) != 0) {
        result.error = QStringLiteral("cannot read the file's details");
        return result;
    }
    result.look = lookOf(st);
    result.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        result.error = QStringLiteral("cannot read the file: ") + file.errorString();
    return result;
}

void backups_write_file(const QString &backupsSubfolder, const QString &name, const QByteArray &bytes)
{
    const QString target = QDir(backupsSubfolder).filePath(name);
    const FileWriteScope writing;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        fail(QStringLiteral("cannot write ") + target);
}

QString backups_move_file(const QString &folderPath, const QString &name, const QString &backupsSubfolder)
{
    const QString source = QDir(folderPath).filePath(name);
    const QByteArray sourcePath = QFile::encodeName(source);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = freeNameInBackups(name, [&](const QString &candidate) {
            struct stat st {};
            return ::lstat(QFile::encodeName(QDir(backupsSubfolder).filePath(candidate)).constData(), &st) == 0;
        });
        const QByteArray targetPath = QFile::encodeName(QDir(backupsSubfolder).filePath(target));
        const FileWriteScope writing;
        // Never over a file there, even one made after the look above.
        if (::renameat2(AT_FDCWD, sourcePath.constData(), AT_FDCWD, targetPath.constData(), RENAME_NOREPLACE) == 0)
            return target;
        const int error = errno;
        if (error == EEXIST)
            continue;
        if (error != EINVAL && error != ENOSYS)
            failWithErrno(QStringLiteral("cannot move"), source, error);
        // A file system without that guard: a hard link refuses to replace too.
        if (::link(sourcePath.constData(), targetPath.constData()) == 0) {
            if (::unlink(sourcePath.constData()) != 0)
                failWithErrno(QStringLiteral("cannot remove"), source, errno);
            return target;
        }
        if (errno == EEXIST)
            continue;
        // Neither (FAT, some network shares): looked at just before, then renamed.
        struct stat st {};
        if (::lstat(targetPath.constData(), &st) == 0)
            continue;
        if (::rename(sourcePath.constData(), targetPath.constData()) != 0)
            failWithErrno(QStringLiteral("cannot move"), source, errno);
        return target;
    }
    fail(QStringLiteral("no free name in the backups folder for ") + name);
}

QStringList backupsToPrune(QStringList backups, int maxbackups)
{
    const int keep = std::max(1, maxbackups) - 1;
    // Names start with the time of the backup, so a descending sort puts the newest first.
    std::sort(backups.begin(), backups.end(), [](const QString &a, const QString &b) {
        return QFileInfo(a).fileName() > QFileInfo(b).fileName();
    });
    return backups.mid(keep);
}

} // namespace velmora
