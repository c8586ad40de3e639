// File work of the calendars folder on PCs: atomic calendar writes and the backups subfolder.
#pragma once

#include "calendar_storage/calendarsync.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace velmora {

class FileOpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A calendar's file was no longer what the save read when it came to replace it: another
// program wrote it meanwhile. Nothing was written.
class FileChangedError : public FileOpError
{
public:
    using FileOpError::FileOpError;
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

// Side copies of a calendar in the backups subfolder, named "<stem>--<kind>-date260105-time093012.ics":
// "conflict" (another app's version of events both sides changed, or of the whole file that
// Write Mine replaced) and "unsaved" (this run's version of a calendar that was not saved as
// its file). The stem of a name too long for that is cut and marked with a hash of the whole
// name, as backupSuffixFor does. Never taken for a backup: backups start with "date".
[[nodiscard]] QString conflictCopyName(const QString &icsfilename, const QDateTime &localTime);
[[nodiscard]] QString unsavedCopyName(const QString &icsfilename, const QDateTime &localTime);
// Whether `entryName` is one of the calendar's conflict copies.
[[nodiscard]] bool isConflictCopyOf(const QString &entryName, const QString &icsfilename);

// Opens a calendar file for reading when it is a regular file (after following symbolic links)
// of at most kMaxCalendarFileBytes; otherwise leaves `file` closed and returns why, for the
// load message. A FIFO or a device is never opened in a way that could block or never end.
[[nodiscard]] QString openCalendarFileForReading(const QString &path, QFile &file);

// Writes the whole calendar through a temporary file beside it (after following symbolic
// links) that is renamed over the old one, so a crash leaves the old or the new calendar, never
// a truncated one. The old file's owner, group and permission bits are kept. A calendar with a
// second hard link, one whose owner cannot be kept, and one in a folder that takes no new files
// are written in place instead, after room for the new size was reserved, so that a full disk
// fails before a byte changes; their backup is taken before.
// With `expected` (the file as the save read it), the file is looked at again right before it
// is replaced, and FileChangedError thrown when it is no longer that. Throws FileOpError, which
// names the file and the cause.
void save_one_ics_file(const QString &icsfilename, const QString &icsfolder, const QByteArray &icstext,
                       const CalendarFileRead *expected = nullptr);

// Whether the file at `path` is still the one `expected` read: both absent, or the same file
// with the same size, modification time and bytes. Read through the loader's guards.
[[nodiscard]] bool stillAsRead(const QString &path, const CalendarFileRead &expected);

// Makes sure the disk of `folder` has room for `content` by writing it to a scratch file there,
// which is removed again; for file systems that cannot reserve room in a file itself. Throws
// FileOpError naming the cause.
void reserveRoomWithScratchFile(const QString &folder, QByteArrayView content);

// The "_Backups" subfolder of the calendars folder, made (one level) if absent; empty on failure.
[[nodiscard]] QString backups_get_subfolder(const QString &icsfolderPath);

// Full paths of the backups (or the conflict copies) of one calendar in the backups subfolder.
// Throws FileOpError when the folder cannot be listed.
[[nodiscard]] QStringList backups_glob_dir(const QString &backupsSubfolderPath, const QString &icsfilename,
                                           BackupKind kind = BackupKind::Backup);

// Deletes one backup; throws FileOpError.
void backups_remove_file(const QString &pruneePath);

// Copies the calendar's file into the backups subfolder with its bytes, permission bits and
// access and modification times, read through the loader's guards. A calendar without a file
// yet is skipped. Throws FileOpError, also for a file that is no calendar to read.
void backups_backup_file(const QString &folderPath, const QString &icsfilename, const QString &backupsSubfolder,
                         const QString &backupname);

// How the file at `path` looks (after following symbolic links), without reading it.
[[nodiscard]] CalendarFileLook calendar_file_look(const QString &path);

// The calendar file read whole as a load reads it (a regular file of bounded size only), with
// how it looked when opened.
[[nodiscard]] CalendarFileRead read_calendar_file(const QString &path);

// A new file of these bytes in the backups subfolder, written atomically. Throws FileOpError.
void backups_write_file(const QString &backupsSubfolder, const QString &name, const QByteArray &bytes);

// The name a file moved into the backups subfolder takes when `taken` says its own is taken
// there: its own first, then "work (conflict_on_2026-12-14) (2).ics" and so on.
[[nodiscard]] QString freeNameInBackups(const QString &name, const std::function<bool(const QString &)> &taken);

// Moves a file of the calendars folder into the backups subfolder under its own name (or the
// next free one, see freeNameInBackups), never over a file there; returns the name it has now.
// Throws FileOpError.
QString backups_move_file(const QString &folderPath, const QString &name, const QString &backupsSubfolder);

// Backups to delete so that, with the new one, at most `maxbackups` remain (values below 1 act as 1).
[[nodiscard]] QStringList backupsToPrune(QStringList backups, int maxbackups);

} // namespace velmora
