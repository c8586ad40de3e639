/*
 * Turns the storage's signals into popups and hands the user's answers back to the storage. The
 * constructor makes the connections; from then on a signal opens or closes a popup, or passes
 * silently when there is nothing to tell. The texts come from static functions that work from
 * their arguments alone, with helpers that phrase one merged, overwritten or refused calendar at a
 * time. Calendar names go through escapeBracketMarkup on the way in, because the text around them
 * is itself markup. The one changing state is the map of busy popups, filled when an operation
 * starts and emptied when it ends.
 */
#include "storagepresenter.h"

#include "common/common.h"
#include "common/popupinterface.h"

#include <initializer_list>
#include <utility>

namespace velmora {

// Opens with its own line breaks because folderPromptMessage appends it straight after a sentence;
// when it is left out, no gap remains. The caution below is built the same way.
const QString StoragePresenter::detailsText = QStringLiteral(
    "\n\n\n[H2]Details[/H2]\n\nThis app creates and uses calendars formatted per the iCalendar standard and stores them "
    "in a folder as portable ICS files with extension .ics.  Calendar [i]loads[/i] combine all the .ics files in this "
    "folder, and calendar [i]saves[/i] update all changed .ics files there after creating backup copies.\n\nTo share "
    "your calendars with other programs and devices, simply sync or manually copy .ics files to or from your chosen "
    "calendars folder.  Some other calendar apps may require imports or exports for ICS files, but this app uses them "
    "directly on all platforms.");

const QString StoragePresenter::cautionText = QStringLiteral(
    "\n\n\n[u][H2]Caution[/H2][/u]: save sans prior-folder access\n\nThe external calendars folder to which your "
    "changed calendars correspond is no longer accessible.\n\n[i]Proceeding[/i] with this save by choosing a new folder "
    "in the following chooser will result in only your changed calendars being saved to the new folder, and the app's "
    "GUI will not be reloaded to reflect the new folder's contents.  You may have to reconcile prior/new folder "
    "differences manually after the save.\n\n[i]Cancelling[/i] this save in the following chooser will avoid folder "
    "and GUI skew but will not save your calendar changes.  If you removed app permissions or deleted or renamed your "
    "folder since this app was started, you may wish to undo your mods now and retry the save.");

namespace {

// "1 event added, 3 changed": the counts that are not 0, the first naming its events.
QString eventCountsText(std::initializer_list<std::pair<int, QString>> counts)
{
    // Zero counts are left out, and the noun goes to the first count that remains: 0 added, 3
    // changed, 1 deleted gives "3 events changed, 1 deleted". That is why the test is on the texts
    // gathered so far and not on the position in the list. When all counts are 0 the result is
    // empty, and both callers check for that.
    QStringList texts;
    for (const auto &[n, what] : counts) {
        if (n == 0)
            continue;
        texts << (texts.isEmpty()
                      ? QStringLiteral("%1 %2 %3").arg(n).arg(n == 1 ? QStringLiteral("event") : QStringLiteral("events"), what)
                      : QStringLiteral("%1 %2").arg(n).arg(what));
    }
    return texts.join(QStringLiteral(", "));
}

// "2 events added" / "1 event added, 3 changed, 1 kept as the calendar had it"
QString mergeCountsText(const ConflictCopyOutcome &outcome)
{
    // With 2 added, 0 changed and 1 kept this reads "2 events added, 1 kept as the calendar had
    // it". The fallback matters because conflictMergeMessage puts the result after a colon, where
    // an empty text would leave the sentence unfinished.
    const QString counts = eventCountsText({{outcome.added, QStringLiteral("added")},
                                            {outcome.changed, QStringLiteral("changed to the copy's newer version")},
                                            {outcome.kept, QStringLiteral("kept as the calendar had it")}});
    return counts.isEmpty() ? QStringLiteral("the copy held nothing new") : counts;
}

// "your version is in _Backups/home--unsaved-....ics." or why it is nowhere else.
QString unsavedCopyText(const UnsavedCopy &copy, bool lowerCase)
{
    // The sentence either follows a semicolon, as in refusalText, or starts afresh after an error,
    // as in saveFailuresMessage; lowerCase picks the form. An empty copy name means there is no
    // copy to point to, so the failure is quoted instead.
    const QString whose = lowerCase ? QStringLiteral("your") : QStringLiteral("Your");
    return copy.name.isEmpty()
        ? QStringLiteral("%1 version could not be written anywhere else (%2).").arg(whose, copy.failure)
        : QStringLiteral("%1 version is in %2/%3.").arg(whose, BACKUPS_SUBDIR_NAME, copy.name);
}

QString refusalText(const RefusedSave &refusal)
{
    QString why;
    // Each text continues a sentence that begins with the calendar's name, so it starts with a
    // verb and brings its own full stop. Only the two unreadable cases quote the detail. A new
    // reason needs a case here, or the message would show a gap after the name.
    switch (refusal.why) {
    case RefusedSave::Why::Unreadable:
        why = QStringLiteral("cannot be read (%1).  It was not replaced.").arg(escapeBracketMarkup(refusal.detail));
        break;
    case RefusedSave::Why::Removed:
        why = QStringLiteral("was removed or renamed in another app since it was loaded.  It was not written again.");
        break;
    case RefusedSave::Why::KeptChanging:
        why = QStringLiteral("kept changing in another app while it was being saved.  It was not replaced.");
        break;
    case RefusedSave::Why::TheirsUnreadable:
        why = QStringLiteral("was changed in another app and can no longer be read (%1).  It was not replaced.")
                  .arg(escapeBracketMarkup(refusal.detail));
        break;
    }
    return escapeBracketMarkup(refusal.calendar) + QLatin1Char(' ') + why + QStringLiteral("  Your changes stay unsaved; ")
        + unsavedCopyText(refusal.copy, true);
}

QString overwriteText(const OverwriteReport &report)
{
    // Without a conflict copy the clause about where the other version went is dropped, rather
    // than naming a folder with no file in it.
    return report.conflictCopyName.isEmpty()
        ? QStringLiteral("%1: your version was written over the one another app left.")
              .arg(escapeBracketMarkup(report.calendar))
        : QStringLiteral("%1: your version was written over the one another app left, which is in %2/%3.")
              .arg(escapeBracketMarkup(report.calendar), BACKUPS_SUBDIR_NAME,
                   escapeBracketMarkup(report.conflictCopyName));
}

QString mergeText(const CalendarMergeReport &merge)
{
    QStringList parts;
    // This sentence is always present; the ones after it are added only when their list, name or
    // counts have something to show, so a plain merge stays at one sentence.
    parts << QStringLiteral("%1 was changed in another app since it was loaded; your changes were saved into its "
                            "version.")
                 .arg(escapeBracketMarkup(merge.calendar));
    if (!merge.loadedCopyName.isEmpty())
        parts << QStringLiteral("%1 now holds a different calendar, with no event in common with the one loaded; the "
                                "loaded one, with your changes, is in %2/%3.")
                     .arg(escapeBracketMarkup(merge.calendar), BACKUPS_SUBDIR_NAME,
                          escapeBracketMarkup(merge.loadedCopyName));
    const QString counts = eventCountsText({{merge.theirAdded, QStringLiteral("added")},
                                            {merge.theirChanged, QStringLiteral("changed")},
                                            {merge.theirDeleted, QStringLiteral("deleted")}});
    if (!counts.isEmpty())
        parts << QStringLiteral("Another app's changes kept: %1.").arg(counts);
    // The number is filled in first, while the text still holds nothing from outside. The other
    // four values go in with a single call, which replaces its markers in one pass, so a name that
    // contains something like "%4" is not taken for a marker.
    if (!merge.conflicts.isEmpty())
        parts << QStringLiteral("%1 %2: %3, yours saved, their version in %4/%5.")
                     .arg(merge.conflicts.size())
                     .arg(merge.conflicts.size() == 1 ? QStringLiteral("conflict") : QStringLiteral("conflicts"),
                          escapeBracketMarkup(merge.conflicts.join(QStringLiteral(", "))), BACKUPS_SUBDIR_NAME,
                          escapeBracketMarkup(merge.conflictCopyName));
    // A deletion can meet a change in two ways: here the user deleted what the other app changed,
    // and in the next list the other app deleted what the user changed. Either way the event
    // stays, so both have to be told.
    if (!merge.keptOverDelete.isEmpty())
        parts << QStringLiteral("Not deleted, as another app changed it: %1.")
                     .arg(escapeBracketMarkup(merge.keptOverDelete.join(QStringLiteral(", "))));
    if (!merge.keptOverTheirDelete.isEmpty())
        parts << QStringLiteral("Kept with your changes, although another app deleted it: %1.")
                     .arg(escapeBracketMarkup(merge.keptOverTheirDelete.join(QStringLiteral(", "))));
    return parts.join(QStringLiteral("  "));
}

} // namespace

StoragePresenter::StoragePresenter(CalendarsStorage &storage, PopupInterface &popups, QObject *parent)
    : QObject(parent), m_storage(&storage), m_popups(popups)
{
    // Naming this as the context ends the connections with the presenter, so no lambda runs on a
    // destroyed one. The popup service is held by plain reference and has to outlive the
    // presenter. Each busy popup is filed under its operation's id, so that operations that
    // overlap can each close their own.
    connect(&storage, &CalendarsStorage::busyStarted, this, [this](const StorageBusy &busy) {
        m_busyPopups.insert(busy.id, m_popups.postBusyPopup(busyKindText(busy.kind), busy.folderText));
    });
    // Taking the entry also removes it, so the map keeps only operations that have not finished.
    // The pointer passed on is null when the popup was already destroyed or the id has no entry.
    connect(&storage, &CalendarsStorage::busyFinished, this,
            [this](const StorageBusy &busy) { m_popups.finalizeBusyPopup(m_busyPopups.take(busy.id).data()); });
    connect(&storage, &CalendarsStorage::folderPromptWanted, this, [this](const FolderPrompt &prompt) {
        // The callback can run after this signal has returned, when the prompt reference is no
        // longer valid, so it captures a copy of the one field it needs. The storage is captured
        // as a QPointer, and the answer is dropped if the storage has been destroyed by then.
        QPointer<CalendarsStorage> storage = m_storage;
        const FolderOp nextop = prompt.nextop;
        m_popups.info_message(folderPromptMessage(prompt), false, false, [storage, nextop] {
            if (storage)
                storage->ask_calendars_folder(nextop);
        });
    });
    connect(&storage, &CalendarsStorage::noCalendarFiles, this,
            [this](const QString &folderText) { m_popups.info_message(noCalendarFilesMessage(folderText)); });
    // Only a load with failures is reported to the user; one without them shows no message here.
    connect(&storage, &CalendarsStorage::loadReported, this, [this](const LoadOutcome &outcome) {
        if (!outcome.failed.isEmpty())
            m_popups.info_message(loadFailuresMessage(outcome.failed));
    });
    connect(&storage, &CalendarsStorage::saveReported, this, &StoragePresenter::showSave);
    connect(&storage, &CalendarsStorage::conflictCopiesFound, this, [this](const ConflictCopiesFound &found) {
        QPointer<CalendarsStorage> storage = m_storage;
        // The found copies are captured by value, so an answer given later still merges exactly
        // the ones the question listed. "Later" gets no callback: choosing it sends nothing to the
        // storage.
        m_popups.choice_message(
            conflictCopiesQuestion(found.copies), QStringLiteral("Merge"),
            [storage, found] {
                if (storage)
                    storage->mergeFoundConflictCopies(found);
            },
            QStringLiteral("Later"));
    });
    connect(&storage, &CalendarsStorage::conflictMergeReported, this,
            [this](const QList<ConflictCopyOutcome> &outcomes) { m_popups.info_message(conflictMergeMessage(outcomes)); });
}

QString StoragePresenter::busyKindText(StorageBusy::Kind kind)
{
    switch (kind) {
    case StorageBusy::Kind::Loading: return QStringLiteral("loading");
    case StorageBusy::Kind::Saving: return QStringLiteral("saving");
    case StorageBusy::Kind::Merging: return QStringLiteral("merging");
    }
    return {};
}

void StoragePresenter::showSave(const SaveOutcome &outcome)
{
    // The same three lists decide in syncMessage whether its text is empty, so this test keeps a
    // blank popup from being posted. A new kind of outcome has to be added in both places.
    if (!outcome.merged.isEmpty() || !outcome.overwritten.isEmpty() || !outcome.refused.isEmpty()) {
        const QStringList offered = outcome.writeMineOffered();
        if (offered.isEmpty()) {
            m_popups.info_message(syncMessage(outcome));
        } else {
            // The way out of a refused save: the next Save writes the user's version.
            QPointer<CalendarsStorage> storage = m_storage;
            // The callback carries the list as it was at this save, so the answer applies to the
            // calendars this message is about, even if another save has run before the button is
            // pressed.
            m_popups.choice_message(syncMessage(outcome), QStringLiteral("Write Mine"), [storage, offered] {
                if (storage)
                    storage->writeMineAtNextSave(offered);
            });
        }
    }
    // Checked whatever happened above, because one save can merge some calendars and fail on
    // others. Two messages are then posted, the one about merging first.
    const QString failures = saveFailuresMessage(outcome);
    if (!failures.isEmpty())
        m_popups.info_message(failures);
}

QString StoragePresenter::syncMessage(const SaveOutcome &outcome)
{
    QStringList mergeNotes;
    for (const CalendarMergeReport &merge : outcome.merged)
        mergeNotes << mergeText(merge);
    QStringList overwriteNotes;
    for (const OverwriteReport &report : outcome.overwritten)
        overwriteNotes << overwriteText(report);
    QStringList syncFailureNotes;
    for (const RefusedSave &refusal : outcome.refused)
        syncFailureNotes << refusalText(refusal);
    if (mergeNotes.isEmpty() && overwriteNotes.isEmpty() && syncFailureNotes.isEmpty())
        return {};
    // The title follows the counts: 1 merged and nothing else gives "Calendar merged", 1 merged
    // and 1 overwritten gives "Calendars merged", 2 overwritten gives "Calendars saved", and 2
    // refused with nothing saved gives "Calendars not saved". A single merge is enough to choose
    // "merged" over "saved" when nothing was refused.
    const qsizetype saved = mergeNotes.size() + overwriteNotes.size();
    QString title;
    if (syncFailureNotes.isEmpty()) {
        if (mergeNotes.isEmpty())
            title = saved == 1 ? QStringLiteral("Calendar saved") : QStringLiteral("Calendars saved");
        else
            title = saved == 1 ? QStringLiteral("Calendar merged") : QStringLiteral("Calendars merged");
    } else if (saved == 0) {
        title = syncFailureNotes.size() == 1 ? QStringLiteral("Calendar not saved") : QStringLiteral("Calendars not saved");
    } else {
        title = QStringLiteral("Calendars merged, some not saved");
    }
    QStringList paragraphs = mergeNotes + overwriteNotes + syncFailureNotes;
    // The hint appears under the same condition as the button in showSave and quotes its caption,
    // so the condition and the words "Write Mine" have to stay in step with it. Coming last, it
    // stands right after the refusals it helps with.
    if (!outcome.writeMineOffered().isEmpty())
        paragraphs << QStringLiteral("To write your version over the one there now, press Write Mine and then Save "
                                     "again: the other version is then kept in %1 as a conflict copy.")
                          .arg(BACKUPS_SUBDIR_NAME);
    return QStringLiteral("[b]%1[/b]\n\n%2").arg(title, paragraphs.join(QStringLiteral("\n\n")));
}

QString StoragePresenter::saveFailuresMessage(const SaveOutcome &outcome)
{
    // A failed backup is reported alone: the text says that no save was performed, so the lists of
    // failed saves are not looked at.
    if (!outcome.backupFailures.isEmpty())
        return QStringLiteral("[b]Backups failed - all saves skipped[/b]\n\nErrors occurred while backing up these ICS "
                              "files:\n\n  %1\n\nDue to the errors, no saves were performed.  Other files were backed "
                              "up, and the prior versions of all ICS files were retained.")
            .arg(escapeBracketMarkup(fileNameListText(outcome.backupFailures)));
    // The refused ones were told of above.
    QStringList otherSaveFails = outcome.saveFailures;
    // The match is by calendar name, so both lists have to spell it alike. With home and work
    // failed and home refused, only work is reported here; if every failure was a refusal, the
    // result is empty and showSave posts nothing more.
    for (const RefusedSave &refusal : outcome.refused)
        otherSaveFails.removeAll(refusal.calendar);
    if (otherSaveFails.isEmpty())
        return {};
    // Reasons are looked up by name so that they appear in the order of otherSaveFails. They are
    // stored unescaped, because the loop below escapes each finished line as a whole, and doing it
    // here too would escape them twice. A name without an entry yields an empty reason and is
    // still listed.
    QHash<QString, QString> reasonOf;
    for (const FailedSave &failure : outcome.failed)
        reasonOf.insert(failure.calendar, failure.error + QStringLiteral(".  ") + unsavedCopyText(failure.copy, false));
    QStringList reasons;
    for (const QString &name : std::as_const(otherSaveFails))
        reasons << QStringLiteral("  ") + escapeBracketMarkup(name + QStringLiteral(": ") + reasonOf.value(name));
    return QStringLiteral("[b]Saves failed - some files not saved[/b]\n\nErrors occurred while saving these ICS "
                          "files:\n\n  %1\n\n%2\n\nDue to the errors, these files' saves were aborted, but all other "
                          "files' saves were successful and all ICS files were backed up.")
        .arg(escapeBracketMarkup(fileNameListText(otherSaveFails)), reasons.join(QLatin1Char('\n')));
}

QString StoragePresenter::folderPromptMessage(const FolderPrompt &prompt)
{
    // The optional parts become empty strings when they do not apply, and the template sets %2%3%4
    // side by side with no separators. A first ask with a caution therefore shows the details
    // first and the caution after them, each bringing its own spacing.
    const QString details = prompt.firstAsk ? detailsText : QString();
    const QString caution = prompt.caution ? cautionText : QString();
    const QString reason = prompt.forcedask ? QStringLiteral("You have asked to change the calendars folder")
                                            : QStringLiteral("This app does not have access to a calendars-storage folder");
    const QString suggested = prompt.suggestion
        ? QStringLiteral("For convenience, a %1 subfolder in your home folder is available as a suggested default.")
              .arg(APPNAME)
        : QString();
    return QStringLiteral("[b]Calendar folder selection[/b]\n\n%1.  In the next screen, please select the folder to be "
                          "used for storing your calendar files.\n\nYou can select any folder that you can access on "
                          "your device, including one that is part of content you normally sync with other devices.  "
                          "%2%3%4")
        .arg(reason, suggested, details, caution);
}

QString StoragePresenter::noCalendarFilesMessage(const QString &folderText)
{
    // Only the folder text is escaped. The tags in the template have to stay as they are to format
    // the message.
    return QStringLiteral("[b]No calendars in folder[/b]\n\n....%1\n\nIf you are using this folder for the first time, "
                          "either:\n\n1) Add a [i]first calendar[/i] to this folder now using the main menu's New "
                          "Calendar, and use its Save Calendars to create the new calendar's file when desired.\n\n2) "
                          "Copy [i]existing calendar files[/i] to this folder, and load them by either restarting this "
                          "app or changing to the same folder again in the Settings screen.\n\nTo use a different "
                          "folder altogether, see Settings.")
        .arg(escapeBracketMarkup(folderText));
}

QString StoragePresenter::loadFailuresMessage(const QList<QPair<QString, QString>> &failures)
{
    QStringList names;
    QStringList reasons;
    // Names are gathered raw because the joined list is escaped once at the end, while each reason
    // line is escaped here as it is built. Both lists keep the order of the failures, so the
    // summary and the reasons below it line up.
    for (const auto &[name, reason] : failures) {
        names << name;
        reasons << QStringLiteral("  ") + escapeBracketMarkup(name + QStringLiteral(": ") + reason);
    }
    return QStringLiteral("[b]Some files not loaded[/b]\n\nThe following ICS files had loading errors and were "
                          "skipped:\n\n  %1\n\n%2\n\nThese files's events will not be shown.")
        .arg(escapeBracketMarkup(fileNameListText(names)), reasons.join(QLatin1Char('\n')));
}

QString StoragePresenter::addCalendarMessage(AddCalendarOutcome outcome)
{
    // There is no default case, so a compiler that checks switches over enums can point out a new
    // outcome that has no text. The empty return after the switch covers a value outside the enum.
    switch (outcome) {
    case AddCalendarOutcome::Added: return QStringLiteral("Calendar added: Save for file");
    case AddCalendarOutcome::EmptyName: return QStringLiteral("Calendar name empty: skipped");
    case AddCalendarOutcome::InvalidName: return QStringLiteral("Calendar name invalid: skipped");
    case AddCalendarOutcome::NameTooLong: return QStringLiteral("Calendar name too long: skipped");
    case AddCalendarOutcome::AlreadyExists: return QStringLiteral("Calendar already exists: skipped");
    case AddCalendarOutcome::FileInFolder: return QStringLiteral("Calendar file already in folder: skipped");
    }
    return {};
}

QString StoragePresenter::conflictCopiesQuestion(const QList<FoundConflictCopy> &copies)
{
    QStringList lines;
    for (const FoundConflictCopy &copy : copies)
        lines << QStringLiteral("  '%1', of %2 (%3)")
                     .arg(escapeBracketMarkup(copy.fileName), escapeBracketMarkup(copy.calendar), copy.tool);
    // This one flag drives every singular and plural choice below, so the sentences agree with
    // each other: one copy gives "Merge adds the copy's events to its calendar", two give "Merge
    // adds the copies' events to their calendars".
    const bool one = copies.size() == 1;
    // The nine values are passed in one call and their order has to match the markers. %6, the
    // backups folder, occurs twice and is filled in both places. File names are among the values,
    // and a single pass keeps a per cent sign in one of them from being read as a marker.
    return QStringLiteral("[b]%1[/b]\n\n%2\n\n%3\n\nMerge adds %4 events to %5.  Of an event changed on both devices, "
                          "the newer version stays and the other is kept in %6.  %7 then %8 into %6, and Save writes "
                          "the %9.\n\nLater leaves everything as it is until the next start.")
        .arg(one ? QStringLiteral("Conflict copy found") : QStringLiteral("Conflict copies found"),
             one ? QStringLiteral("A sync tool left this copy beside a calendar that was changed on two devices at "
                                  "once:")
                 : QStringLiteral("Sync tools left these copies beside calendars that were changed on two devices at "
                                  "once:"),
             lines.join(QLatin1Char('\n')), one ? QStringLiteral("the copy's") : QStringLiteral("the copies'"),
             one ? QStringLiteral("its calendar") : QStringLiteral("their calendars"), BACKUPS_SUBDIR_NAME,
             one ? QStringLiteral("The copy") : QStringLiteral("The copies"), one ? QStringLiteral("moves") : QStringLiteral("move"),
             one ? QStringLiteral("calendar") : QStringLiteral("calendars"));
}

QString StoragePresenter::conflictMergeMessage(const QList<ConflictCopyOutcome> &outcomes)
{
    QStringList paragraphs;
    // Counts the copies that were merged, for the title; anyChanged records whether a calendar now
    // differs and so needs a Save. A copy that failed adds its paragraph and touches neither.
    qsizetype merged = 0;
    bool anyChanged = false;
    for (const ConflictCopyOutcome &outcome : outcomes) {
        const QString copy = escapeBracketMarkup(outcome.copy.fileName);
        if (!outcome.merged()) {
            paragraphs << QStringLiteral("'%1' not merged: %2.  Nothing changed, and the copy stays where it is.")
                              .arg(copy, escapeBracketMarkup(outcome.failure));
            continue;
        }
        ++merged;
        // Events kept as the calendar had them do not count, since they leave the calendar
        // unchanged. A merge with 0 added, 0 changed and 2 kept therefore brings no reminder to
        // save.
        anyChanged = anyChanged || outcome.added + outcome.changed > 0;
        QString text = QStringLiteral("'%1' merged into %2: %3.")
                           .arg(copy, escapeBracketMarkup(outcome.copy.calendar), mergeCountsText(outcome));
        // Each changed event displaces the calendar's version and each kept one displaces the
        // copy's, so the sum is the number of versions that gave way: 1 changed and 0 kept takes
        // the singular, 1 changed and 2 kept the plural. The outer parentheses make the folder and
        // file name go into whichever sentence was chosen.
        if (!outcome.losersName.isEmpty())
            text += (outcome.changed + outcome.kept == 1 ? QStringLiteral("  The version that gave way is in %1/%2.")
                                                         : QStringLiteral("  The versions that gave way are in %1/%2."))
                        .arg(BACKUPS_SUBDIR_NAME, escapeBracketMarkup(outcome.losersName));
        // Moving the copy is told separately from the merge. If the move failed, the paragraph
        // still says that the copy was merged, and adds why it remains in the folder.
        if (!outcome.movedName.isEmpty())
            text += QStringLiteral("  The copy moved to %1/%2.").arg(BACKUPS_SUBDIR_NAME, escapeBracketMarkup(outcome.movedName));
        else
            text += QStringLiteral("  The copy stays in the folder: %1.").arg(escapeBracketMarkup(outcome.moveFailure));
        paragraphs << text;
    }
    if (anyChanged)
        paragraphs << QStringLiteral("Save writes the changed calendars.");
    // For two copies, 2 merged gives "Conflict copies merged", 0 gives "Conflict copies not
    // merged" and 1 gives the mixed title. The mixed case needs at least two copies, so it has no
    // singular form.
    QString title;
    if (merged == outcomes.size())
        title = merged == 1 ? QStringLiteral("Conflict copy merged") : QStringLiteral("Conflict copies merged");
    else if (merged == 0)
        title = outcomes.size() == 1 ? QStringLiteral("Conflict copy not merged") : QStringLiteral("Conflict copies not merged");
    else
        title = QStringLiteral("Conflict copies merged, some not");
    return QStringLiteral("[b]%1[/b]\n\n%2").arg(title, paragraphs.join(QStringLiteral("\n\n")));
}

} // namespace velmora
