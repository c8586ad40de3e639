// What the storage's operations come to, as plain values: the storage reports them with
// signals, and the layer above tells the user (dialogs/storagepresenter.h).
#pragma once

#include "calendar_storage/conflictcopies.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace velmora {

// The two operations that run with the calendars folder; the folder prompt's caution depends
// on which one was asked for.
enum class FolderOp { Load, BackupAndSave };

// A long operation on the calendars folder, for the time it runs.
struct StorageBusy {
    enum class Kind { Loading, Saving, Merging };
    quint64 id = 0; // tells its end from another's
    Kind kind = Kind::Loading;
    QString folderText; // the folder, readable
};

// The user is to be asked for a calendars folder before `nextop` can run.
struct FolderPrompt {
    FolderOp nextop = FolderOp::Load;
    bool forcedask = false;   // asked for by the user, not for want of access
    bool firstAsk = false;    // the first ask of this run: the folder's use is explained
    bool caution = false;     // a save with calendars read from a folder that is out of reach now
    bool suggestion = false;  // a suggested folder is there to pick
};

// What a load read: the calendars whose files could not be, with the reader's first error.
struct LoadOutcome {
    QString folder;
    QList<QPair<QString, QString>> failed; // (name, reason) in the order of the load
};

// A changed calendar saved into the version another program left in its file.
struct CalendarMergeReport {
    QString calendar;
    // The file held a different calendar: where the loaded one, with this run's edits, went.
    QString loadedCopyName;
    int theirAdded = 0;
    int theirChanged = 0;
    int theirDeleted = 0;
    QStringList conflicts;    // events both sides changed: ours saved, theirs in conflictCopyName
    QString conflictCopyName;
    QStringList keptOverDelete;      // deleted here, changed there: kept
    QStringList keptOverTheirDelete; // changed here, deleted there: kept
};

// A calendar that Write Mine wrote over another program's version, kept in conflictCopyName
// (empty when that version was empty).
struct OverwriteReport {
    QString calendar;
    QString conflictCopyName;
};

// Where this run's version of a calendar that was not saved went.
struct UnsavedCopy {
    QString name;    // in the backups subfolder; empty when it could not be written
    QString failure; // why not
};

// A calendar whose save was refused to keep another program's version; its file is untouched.
struct RefusedSave {
    enum class Why {
        Unreadable,       // its file cannot be read (detail: why)
        Removed,          // removed or renamed elsewhere since the load
        KeptChanging,     // rewritten elsewhere at every attempt
        TheirsUnreadable, // changed elsewhere into something that does not read (detail: why)
    };
    QString calendar;
    Why why = Why::Unreadable;
    QString detail;
    bool writeMineHelps = false;
    UnsavedCopy copy;
};

// A calendar whose save failed for another reason.
struct FailedSave {
    QString calendar;
    QString error;
    UnsavedCopy copy;
};

// What a backup and save did.
struct SaveOutcome {
    QString folder;
    QStringList backupFailures; // no save was done when there are any
    QStringList saveFailures;   // refused and failed, in table order
    QList<CalendarMergeReport> merged;
    QList<OverwriteReport> overwritten;
    QList<RefusedSave> refused;
    QList<FailedSave> failed;
    // Refused calendars that Write Mine can save at the next Save.
    [[nodiscard]] QStringList writeMineOffered() const
    {
        QStringList names;
        for (const RefusedSave &refusal : refused)
            if (refusal.writeMineHelps)
                names << refusal.calendar;
        return names;
    }
};

// What became of one conflict copy that Merge was asked for.
struct ConflictCopyOutcome {
    FoundConflictCopy copy;
    // Events only in the copy added; events in both that differed, replaced by the copy's newer
    // version or kept as they were.
    int added = 0;
    int changed = 0;
    int kept = 0;
    QString losersName;  // the versions that gave way, in the backups subfolder; empty when none
    QString movedName;   // the copy's name in the backups subfolder; empty when it was not moved
    QString failure;     // why it was not merged (nothing changed, the copy stays); empty when merged
    QString moveFailure; // merged, but the copy stays in the folder, because of this
    [[nodiscard]] bool merged() const { return failure.isEmpty(); }
};

// Conflict copies found in `folder` beside their calendars, not offered before in this run.
struct ConflictCopiesFound {
    QString folder;
    QList<FoundConflictCopy> copies;
};

// What New Calendar came to.
enum class AddCalendarOutcome { Added, EmptyName, InvalidName, NameTooLong, AlreadyExists, FileInFolder };

} // namespace velmora
