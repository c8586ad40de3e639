// File work of the calendars folder on PCs: atomic calendar writes and the backups subfolder.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace velmora {

class FileOpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// "date260105-time093012--work.ics" for a backup of work.ics taken at that local time.
[[nodiscard]] QString backupNameFor(const QString &icsfilename, const QDateTime &localTime);

// Whether `entryName` is a backup of `icsfilename`: "date", six digits, "-time", six digits,
// "--" and the calendar's name taken literally. A wildcard would also match the backups of
// b--a.ics for a.ics, and glob characters in a calendar's own name would match other files.
[[nodiscard]] bool isBackupOf(const QString &entryName, const QString &icsfilename);

// Writes the whole calendar through a temporary file in the same folder that is renamed over
// the old one, so a crash leaves the old or the new calendar, never a truncated one. The old
// file's permission bits are kept. Throws FileOpError.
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

// Backups to delete so that, with the new one, at most `maxbackups` remain (values below 1 act as 1).
[[nodiscard]] QStringList backupsToPrune(QStringList backups, int maxbackups);

} // namespace velmora
