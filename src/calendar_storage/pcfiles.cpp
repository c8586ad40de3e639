#include "pcfiles.h"

#include "common/common.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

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

} // namespace

QString backupNameFor(const QString &icsfilename, const QDateTime &localTime)
{
    return localTime.toString(QStringLiteral("'date'yyMMdd'-time'HHmmss")) + QStringLiteral("--") + icsfilename;
}

bool isBackupOf(const QString &entryName, const QString &icsfilename)
{
    // date + 6 digits + -time + 6 digits + -- : 4 + 6 + 5 + 6 + 2 = 23 characters of prefix.
    static constexpr qsizetype prefixLength = 23;
    if (entryName.size() != prefixLength + icsfilename.size())
        return false;
    const QStringView name(entryName);
    return name.startsWith(QLatin1String("date")) && allDigits(name.mid(4, 6))
        && name.mid(10, 5) == QLatin1String("-time") && allDigits(name.mid(15, 6))
        && name.mid(21, 2) == QLatin1String("--") && name.mid(prefixLength) == icsfilename;
}

void save_one_ics_file(const QString &icsfilename, const QString &icsfolder, const QByteArray &icstext)
{
    const QString target = QDir(icsfolder).filePath(icsfilename);
    const QFileInfo old(target);
    if (!old.exists())
        trace("creating new ics file:", icsfilename);
    QSaveFile file(target);
    // Without this a read-only calendar would be replaced anyway: refuse as a plain write would.
    file.setDirectWriteFallback(false);
    // A calendar marked read-only stays as it is, whoever runs the program.
    if (old.exists() && (!old.isWritable() || !(old.permissions() & QFile::WriteOwner)))
        fail(QStringLiteral("calendar file is read-only: ") + target);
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
