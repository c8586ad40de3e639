#include "pcfiles.h"

#include "common/common.h"
#include "common/filewritegate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

bool allDigits(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

[[noreturn]] void fail(const QString &what)
{
    throw FileOpError(what.toStdString());
}

// Whether a temporary file could be made in the folder. Asked of the system itself, so that an
// immutable folder or one without write permission counts, whoever runs the program.
bool folderTakesNewFiles(const QString &folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

// The whole calendar written over the old file's bytes: only for a folder that takes no
// temporary file, where this is the one way to save, and only after the backup was taken.
void writeInPlace(const QString &target, const QByteArray &icstext)
{
    trace("folder takes no new files; writing in place:", target);
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly))
        fail(QStringLiteral("cannot write ") + target + QStringLiteral(": ") + file.errorString());
    if (file.write(icstext) != icstext.size() || !file.flush())
        fail(QStringLiteral("cannot write ") + target + QStringLiteral(": ") + file.errorString());
    if (::fsync(file.handle()) != 0)
        fail(QStringLiteral("cannot write ") + target);
}

} // namespace

QString backupSuffixFor(const QString &icsfilename)
{
    const QByteArray utf8 = icsfilename.toUtf8();
    if (utf8.size() <= kMaxCalendarNameBytes)
        return QStringLiteral("--") + icsfilename;
    const QString mark = QLatin1Char('~')
        + QString::fromLatin1(QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex().left(16))
        + ICS_FILE_EXTENSION;
    const qsizetype room = kMaxCalendarNameBytes - mark.size();
    // Whole characters only: a surrogate pair or a UTF-8 sequence is never cut.
    QString head;
    qsizetype headBytes = 0;
    for (qsizetype i = 0; i < icsfilename.size();) {
        const qsizetype length = icsfilename.at(i).isHighSurrogate() && i + 1 < icsfilename.size() ? 2 : 1;
        const QStringView character = QStringView(icsfilename).mid(i, length);
        const qsizetype bytes = character.toUtf8().size();
        if (headBytes + bytes > room)
            break;
        head += character;
        headBytes += bytes;
        i += length;
    }
    return QStringLiteral("~~") + head + mark;
}

QString backupNameFor(const QString &icsfilename, const QDateTime &localTime)
{
    return localTime.toString(QStringLiteral("'date'yyMMdd'-time'HHmmss")) + backupSuffixFor(icsfilename);
}

bool isBackupOf(const QString &entryName, const QString &icsfilename)
{
    // date + 6 digits + -time + 6 digits: 4 + 6 + 5 + 6 = 21 characters of time stamp.
    static constexpr qsizetype stampLength = 21;
    static_assert(kBackupPrefixLength == stampLength + 2);
    const QString suffix = backupSuffixFor(icsfilename);
    if (entryName.size() != stampLength + suffix.size())
        return false;
    const QStringView name(entryName);
    return name.startsWith(QLatin1String("date")) && allDigits(name.mid(4, 6))
        && name.mid(10, 5) == QLatin1String("-time") && allDigits(name.mid(15, 6)) && name.mid(stampLength) == suffix;
}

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

void save_one_ics_file(const QString &icsfilename, const QString &icsfolder, const QByteArray &icstext)
{
    const QString target = QDir(icsfolder).filePath(icsfilename);
    const QFileInfo old(target);
    if (!old.exists())
        trace("creating new ics file:", icsfilename);
    // A calendar marked read-only stays as it is, whoever runs the program: without this the
    // rename would replace it anyway.
    if (old.exists() && (!old.isWritable() || !(old.permissions() & QFile::WriteOwner)))
        fail(QStringLiteral("calendar file is read-only: ") + target);
    // From here until the file is whole, a closing process waits.
    const FileWriteScope writing;
    if (old.exists() && !folderTakesNewFiles(QFileInfo(old.canonicalFilePath()).absolutePath())) {
        writeInPlace(target, icstext);
        return;
    }
    QSaveFile file(target);
    // A folder that refuses the temporary file for want of permission: in place, as above.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot create ") + target + QStringLiteral(": ") + file.errorString());
    if (file.write(icstext) != icstext.size())
        fail(QStringLiteral("cannot write ") + target + QStringLiteral(": ") + file.errorString());
    if (old.exists())
        file.setPermissions(old.permissions());
    if (!file.commit())
        fail(QStringLiteral("cannot replace ") + target + QStringLiteral(": ") + file.errorString());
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

QStringList backups_glob_dir(const QString &backupsSubfolderPath, const QString &icsfilename)
{
    QDir dir(backupsSubfolderPath);
    if (!dir.exists() || !dir.isReadable())
        fail(QStringLiteral("cannot list ") + backupsSubfolderPath);
    QStringList matches;
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        if (isBackupOf(entry, icsfilename))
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
    if (!QFileInfo::exists(source)) {
        trace("no file to backup:", icsfilename);
        return;
    }
    // The times are taken before the read, which may itself advance the access time.
    struct stat st {};
    const QByteArray sourceName = QFile::encodeName(source);
    const bool haveTimes = ::stat(sourceName.constData(), &st) == 0;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read ") + source);
    const QByteArray bytes = in.readAll();
    in.close();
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
