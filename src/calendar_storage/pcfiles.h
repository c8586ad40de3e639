// File work of the calendars folder on PCs: atomic calendar writes and the backups subfolder.
#pragma once

#include "calendar_storage/calendarsync.h"
#include "common/calendarfiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace velmora {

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

// Moves a file of the calendars folder into the backups subfolder under its own name (or the
// next free one, see freeNameInBackups), never over a file there; returns the name it has now.
// Throws FileOpError.
QString backups_move_file(const QString &folderPath, const QString &name, const QString &backupsSubfolder);

// Backups to delete so that, with the new one, at most `maxbackups` remain (values below 1 act as 1).
[[nodiscard]] QStringList backupsToPrune(QStringList backups, int maxbackups);

} // namespace velmora
