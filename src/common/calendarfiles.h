// Calendar files as every platform's folder access sees them: how a file looks and reads, the
// errors of file work, and the names of backups and side copies in the backups subfolder.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

namespace velmora {

// How a calendar file looks from outside, without reading it.
struct CalendarFileLook {
    bool exists = false;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    friend bool operator==(const CalendarFileLook &, const CalendarFileLook &) = default;
};

// A folder's calendar files by name and how each looks; nullopt when the folder cannot be listed.
using CalendarFileLooks = std::optional<QHash<QString, CalendarFileLook>>;

// A calendar file read whole, with how it looked when read; error set when it could not be.
struct CalendarFileRead {
    CalendarFileLook look;
    QByteArray bytes;
    QString error;
};

// What a listing of the backups subfolder looks for: a calendar's backups or its conflict copies.
enum class BackupKind { Backup, ConflictCopy };

// Whether the file as found now is still the one read: both absent, or both read with the same
// look and the same bytes.
[[nodiscard]] bool stillAsRead(const CalendarFileRead &read, const CalendarFileRead &now);

// Whether a folder entry of this name is a calendar file: it ends in ".ics", in any case where
// the folder's names are compared case-blind.
[[nodiscard]] bool isCalendarFileName(const QString &name, bool caseBlind);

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

// The name a file moved into the backups subfolder takes when `taken` says its own is taken
// there: its own first, then "work (conflict_on_2026-12-14) (2).ics" and so on.
[[nodiscard]] QString freeNameInBackups(const QString &name, const std::function<bool(const QString &)> &taken);

} // namespace velmora
