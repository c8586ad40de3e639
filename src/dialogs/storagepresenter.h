// Tells the user what the storage's operations came to: turns its outcomes
// (calendar_storage/storageoutcomes.h) into the messages, questions and busy popups of the
// popup service, and passes the user's answers back to the storage.
#pragma once

#include "calendar_storage/storage.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

namespace velmora {

class PopupInterface;

class StoragePresenter : public QObject
{
    Q_OBJECT

public:
    // Shows what `storage` reports with `popups`, from now on.
    StoragePresenter(CalendarsStorage &storage, PopupInterface &popups, QObject *parent = nullptr);

    // The folder prompt's parts: the folder's use, told at the first ask of a run, and the
    // caution of a save whose folder is out of reach.
    static const QString detailsText;
    static const QString cautionText;

    [[nodiscard]] static QString folderPromptMessage(const FolderPrompt &prompt);
    [[nodiscard]] static QString noCalendarFilesMessage(const QString &folderText);
    // "[b]Some files not loaded[/b]..." for these failures, each name and reason escaped.
    [[nodiscard]] static QString loadFailuresMessage(const QList<QPair<QString, QString>> &failures);
    // The short message that tells the user what New Calendar came to.
    [[nodiscard]] static QString addCalendarMessage(AddCalendarOutcome outcome);
    // The question that offers to merge the copies, and the message that tells what a merge did.
    [[nodiscard]] static QString conflictCopiesQuestion(const QList<FoundConflictCopy> &copies);
    [[nodiscard]] static QString conflictMergeMessage(const QList<ConflictCopyOutcome> &outcomes);
    // What a save merged, wrote over or refused; empty when it did none of these.
    [[nodiscard]] static QString syncMessage(const SaveOutcome &outcome);
    // Why backups or saves failed; empty when none did.
    [[nodiscard]] static QString saveFailuresMessage(const SaveOutcome &outcome);
    // "loading", "saving" or "merging": what the busy popup says is going on.
    [[nodiscard]] static QString busyKindText(StorageBusy::Kind kind);

private:
    void showSave(const SaveOutcome &outcome);

    QPointer<CalendarsStorage> m_storage;
    PopupInterface &m_popups;
    QHash<quint64, QPointer<QObject>> m_busyPopups; // by the busy time's id
};

} // namespace velmora
