// File work of the calendars folder on PCs: atomic calendar writes and the backups subfolder.
#pragma once

#include "calendar_storage/calendarsync.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace velmora {

class FileOpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The longest file name that the usual file systems take, in UTF-8 bytes (ext4, btrfs, FAT's
// long names and NTFS all stop at 255 bytes or 255 characters).
inline constexpr qsizetype kMaxFileNameBytes = 255;
// QSaveFile replaces a file through a temporary name seven bytes longer (".XXXXXX").
inline constexpr qsizetype kMaxReplaceableFileNameBytes = kMaxFileNameBytes - 7;
// "date260105-time093012--": what a backup name puts before the calendar's name.
inline constexpr qsizetype kBackupPrefixLength = 23;
// A new calendar's name leaves room for the backup prefix, so its backups can be written (and
// replaced, when two are taken in one second).
inline constexpr qsizetype kMaxCalendarNameBytes = kMaxReplaceableFileNameBytes - kBackupPrefixLength;

// A calendar file larger than this is not read: real calendars stay far below it (a calendar of
// 100,000 events is about 38 MB), and reading a huge or endless file would exhaust the memory.
inline constexpr qint64 kMaxCalendarFileBytes = qint64(512) * 1024 * 1024;

// What a backup name puts after its time stamp: "--" and the calendar's own name when that fits;
// for a name too long for it (one that arrived from elsewhere), "~~", the name's start, "~", 16
// hex digits of a hash of the whole name and ".ics". That fits, and no other calendar's
// backups look like it: theirs have "--" there, or another hash.
[[nodiscard]] QString backupSuffixFor(const QString &icsfilename);

// "date260105-time093012--work.ics" for a backup of work.ics taken at that local time.
[[nodiscard]] QString backupNameFor(const QString &icsfilename, const QDateTime &localTime);

// Whether `entryName` is a backup of `icsfilename`: "date", six digits, "-time", six digits,
// "--" and the calendar's backup tail taken literally. A wildcard would also match the backups
// of b--a.ics for a.ics, and glob characters in a calendar's own name would match other files.
[[nodiscard]] bool isBackupOf(const QString &entryName, const QString &icsfilename);

// Opens a calendar file for reading when it is a regular file (after following symbolic links)
// of at most kMaxCalendarFileBytes; otherwise leaves `file` closed and returns why, for the
// load message. A FIFO or a device is never opened in a way that could block or never end.
[[nodiscard]] QString openCalendarFileForReading(const QString &path, QFile &file);

// Writes the whole calendar through a temporary file in the same folder that is renamed over
// the old one, so a crash leaves the old or the new calendar, never a truncated one. The old
// file's permission bits are kept. In a folder that takes no new files but holds a writable
// calendar (after following symbolic links), the file is written in place instead, as a plain
// write would; its backup is taken before. Throws FileOpError.
void save_one_ics_file(const QString &icsfilename, const QString &icsfolder, const QByteArray &icstext);

// The "_Backups" subfolder of the calendars folder, made (one level) if absent; empty on failure.
[[nodiscard]] QString backups_get_subfolder(const QString &icsfolderPath);

// Full paths of the backups of one calendar in the backups subfolder. Throws FileOpError when
// the folder cannot be listed.
[[nodiscard]] QStringList backups_glob_dir(const QString &backupsSubfolderPath, const QString &icsfilename);

// Deletes one backup; throws FileOpError.
void backups_remove_file(const QString &pruneePath);

// Copies the calendar's file into the backups subfolder with its bytes, permission bits and
// access and modification times. A calendar without a file yet is skipped. Throws FileOpError.
void backups_backup_file(const QString &folderPath, const QString &icsfilename, const QString &backupsSubfolder,
                         const QString &backupname);

// How the file at `path` looks (after following symbolic links), without reading it.
[[nodiscard]] CalendarFileLook calendar_file_look(const QString &path);

// The calendar file read whole as a load reads it (a regular file of bounded size only), with
// how it looked when opened.
[[nodiscard]] CalendarFileRead read_calendar_file(const QString &path);

// A new file of these bytes in the backups subfolder, written atomically. Throws FileOpError.
void backups_write_file(const QString &backupsSubfolder, const QString &name, const QByteArray &bytes);

// Backups to delete so that, with the new one, at most `maxbackups` remain (values below 1 act as 1).
[[nodiscard]] QStringList backupsToPrune(QStringList backups, int maxbackups);

} // namespace velmora
