// The file work of the calendars folder, as the storage asks it of a platform: listing, looking
// at and reading calendar files, replacing one, the backups subfolder, and watching for changes.
// PCs answer it with the file system (calendar_storage/pcfolderaccess.h), Android with the
// document provider of a granted tree (platform/androidfolderaccess.h).
//
// Threads: everything but watch() and the picker may run on a load's or save's worker.
#pragma once

#include "common/calendarfiles.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

// Asks the user for a calendars folder where the platform has a picker of its own.
class FolderPicker
{
public:
    virtual ~FolderPicker() = default;
    // Opens the picker; false when it cannot be opened. Whatever folder is picked goes to the
    // handler, on the GUI thread, with access to it kept for later runs; nothing goes there when
    // nothing was picked.
    [[nodiscard]] virtual bool pickFolder() = 0;
    void setPickedHandler(std::function<void(const QString &folder)> picked) { m_picked = std::move(picked); }

protected:
    void folderPicked(const QString &folder)
    {
        if (m_picked)
            m_picked(folder);
    }

private:
    std::function<void(const QString &folder)> m_picked;
};

class FolderAccess
{
public:
    virtual ~FolderAccess() = default;

    // ---- How the platform's folders differ.
    // Whether ".ics" is matched case-blind in the folder's names (the providers' file systems are).
    [[nodiscard]] virtual bool namesCaseBlind() const = 0;
    // Whether outside changes are told through watch(); without it calendars change only at a load.
    [[nodiscard]] virtual bool watchesChanges() const { return false; }
    // The folder's text made readable for messages.
    [[nodiscard]] virtual QString prettyFolder(const QString &folder) const { return folder; }
    // Where a suggested calendars folder is made; empty where there is none.
    [[nodiscard]] virtual QString suggestedFolderParent() const { return {}; }
    // The platform's own folder picker; null where the program shows its own chooser.
    [[nodiscard]] virtual FolderPicker *picker() { return nullptr; }

    // ---- The calendars folder.
    // Whether the folder can be used now, answered without hanging.
    [[nodiscard]] virtual bool folderAccessible(const QString &folder) = 0;
    // The folder's entries that may be calendar files (the storage picks the .ics names);
    // nullopt when it cannot be listed in time.
    [[nodiscard]] virtual std::optional<QStringList> listEntries(const QString &folder) = 0;
    // Work that finds the calendar files (names that `isCalendar` takes) and how each looks;
    // nullopt when the folder cannot be listed. Runs on a worker and may outlive the access.
    [[nodiscard]] virtual std::function<CalendarFileLooks()>
    calendarFileLooks(const QString &folder, std::function<bool(const QString &name)> isCalendar) = 0;
    // A calendar file opened for a load with how it looked when opened (look.exists false when
    // that is not known); throws, with the reason for the load's message, when it is not read.
    [[nodiscard]] virtual std::unique_ptr<QIODevice> openForLoad(const QString &folder, const QString &name,
                                                                 CalendarFileLook &look) = 0;
    // How a calendar's file looks now, without reading it.
    [[nodiscard]] virtual CalendarFileLook look(const QString &folder, const QString &name) = 0;
    // A calendar's file read whole with how it looked; `error` set when it exists but cannot be
    // read, `look.exists` false when it is gone.
    [[nodiscard]] virtual CalendarFileRead read(const QString &folder, const QString &name) = 0;
    // Replaces the calendar's file with these bytes, or makes it. With `expected`, the file must
    // still be what the save read right before it is replaced: FileChangedError otherwise, and
    // nothing written. Throws FileOpError.
    virtual void replace(const QString &folder, const QString &name, const QByteArray &bytes,
                         const CalendarFileRead *expected) = 0;
    // Whether the folder holds a file that a calendar of this name would be written to, as the
    // folder's own file system compares names; true when the folder cannot be asked in time.
    [[nodiscard]] virtual bool exists(const QString &folder, const QString &name) = 0;
    // Whether two names that differ only in case lead to one file in the folder; true where
    // that cannot be told.
    [[nodiscard]] virtual bool sameFile(const QString &folder, const QString &a, const QString &b) = 0;

    // ---- The backups subfolder, named by the handle backupsSubfolder() returns.
    // Found or made; empty on failure.
    [[nodiscard]] virtual QString backupsSubfolder(const QString &folder) = 0;
    // The calendar's backups (or conflict copies) there, as handles removeBackup() takes.
    // Throws FileOpError when the subfolder cannot be listed.
    [[nodiscard]] virtual QStringList backupsOf(const QString &backupsSubfolder, const QString &name,
                                                BackupKind kind) = 0;
    // Deletes one of them; throws FileOpError.
    virtual void removeBackup(const QString &backupsSubfolder, const QString &backup) = 0;
    // Copies the calendar's file there under `backupName`; a calendar without a file is skipped.
    // Throws FileOpError, also for a file that is no calendar to read.
    virtual void backUp(const QString &folder, const QString &name, const QString &backupsSubfolder,
                        const QString &backupName) = 0;
    // A new file of these bytes there (a backup of bytes already read, a side copy); replaces one
    // of that name. Throws FileOpError.
    virtual void writeBackup(const QString &backupsSubfolder, const QString &backupName, const QByteArray &bytes) = 0;
    // Moves a file of the calendars folder there under its own name or the next free one, never
    // over another file; returns the name it has there. Throws FileOpError.
    virtual QString moveToBackups(const QString &folder, const QString &name, const QString &backupsSubfolder) = 0;

    // ---- Outside changes, where watchesChanges(): `changed` runs on the GUI thread on any
    // change of the folder or of one of these calendar files (nullopt: the folder could not be
    // listed, and its coming back is watched for); an empty folder stops watching.
    virtual void watch(const QString &folder, const std::optional<QStringList> &names, std::function<void()> changed)
    {
        Q_UNUSED(folder);
        Q_UNUSED(names);
        Q_UNUSED(changed);
    }
};

} // namespace velmora
