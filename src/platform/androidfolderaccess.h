// The calendars folder on Android: a document tree that the user granted through the system's
// folder picker, every file reached through the document provider (androidapi.h).
#pragma once

#include "common/folderaccess.h"
#include "platform/androidapi.h"

#include <QObject>
#include <optional>

namespace velmora {

class AndroidFolderAccess : public QObject, public FolderAccess, public FolderPicker, private ActivityResultListener
{
    Q_OBJECT

public:
    static constexpr int REQUEST_ID_OPEN_DOCUMENT_TREE = 987654;
    static inline const QString ICS_MIME_TYPE = QStringLiteral("text/calendar");

    explicit AndroidFolderAccess(AndroidApi &android, QObject *parent = nullptr);
    ~AndroidFolderAccess() override;

    // Case-blind: the document providers' own file systems are. No change notifier.
    [[nodiscard]] bool namesCaseBlind() const override { return true; }
    // The URI text made readable: "+" as a blank, percent escapes decoded as UTF-8, undecodable
    // sequences dropped.
    [[nodiscard]] QString prettyFolder(const QString &folder) const override;
    // No suggested folder on Android: the picker opens where the system opens it.
    [[nodiscard]] FolderPicker *picker() override { return this; }

    // A grant for a URI that differs in any character is no grant for this one.
    [[nodiscard]] bool folderAccessible(const QString &folder) override;
    // The documents of the tree that are files.
    [[nodiscard]] std::optional<QStringList> listEntries(const QString &folder) override;
    [[nodiscard]] std::function<CalendarFileLooks()>
    calendarFileLooks(const QString &folder, std::function<bool(const QString &name)> isCalendar) override;
    // Through the descriptor the provider hands out, refused above the largest calendar size.
    [[nodiscard]] std::unique_ptr<QIODevice> openForLoad(const QString &folder, const QString &name,
                                                         CalendarFileLook &look) override;
    // Sizes and times come from the descriptor the provider hands out; a provider that streams
    // through a pipe gives none, and then only the bytes tell a change.
    [[nodiscard]] CalendarFileLook look(const QString &folder, const QString &name) override;
    [[nodiscard]] CalendarFileRead read(const QString &folder, const QString &name) override;
    // Compared again, then written with "rwt", which cuts the file first: "w" leaves old bytes
    // behind a shorter calendar on some providers.
    void replace(const QString &folder, const QString &name, const QByteArray &bytes,
                 const CalendarFileRead *expected) override;
    // Any document of the name, in any case.
    [[nodiscard]] bool exists(const QString &folder, const QString &name) override;
    // Names that differ only in case are one file to a provider.
    [[nodiscard]] bool sameFile(const QString &folder, const QString &a, const QString &b) override
    {
        Q_UNUSED(folder);
        return a.compare(b, Qt::CaseInsensitive) == 0;
    }

    // The backups subfolder's document URI text. The backups listed in it are handed on by
    // their names, which sort as the backups' times do.
    [[nodiscard]] QString backupsSubfolder(const QString &folder) override;
    [[nodiscard]] QStringList backupsOf(const QString &backupsSubfolder, const QString &calendar, BackupKind kind) override;
    void removeBackup(const QString &backupsSubfolder, const QString &backup) override;
    // Backups and side copies are written through text, with single line feeds.
    void backUp(const QString &folder, const QString &name, const QString &backupsSubfolder,
                const QString &backupName) override;
    void writeBackup(const QString &backupsSubfolder, const QString &backupName, const QByteArray &bytes) override;
    // Copied into the backups folder with its bytes, then removed.
    QString moveToBackups(const QString &folder, const QString &name, const QString &backupsSubfolder) override;

    // The system's folder picker; the folder picked is granted for later runs too.
    [[nodiscard]] bool pickFolder() override;
    // The picker's answer; may arrive on any thread, the work runs on this object's thread.
    void on_ask_calendars_folder_result(int requestCode, int resultCode, const QString &pickedUri);

    // Whether a persisted grant's URI text equals `uriText` exactly.
    [[nodiscard]] bool hasPersistedPermission(const QString &uriText) const;

    // A calendar's text as its backup holds it: UTF-8 with every line ending a single line
    // feed; nullopt when the bytes are not valid UTF-8.
    [[nodiscard]] static std::optional<QByteArray> backupText(const QByteArray &calendarBytes);

private:
    void onActivityResult(int requestCode, int resultCode, const QString &dataUri) override;
    void takePickedFolder(const QString &pickedUri);
    // The backups folder of the running save; throws when `handle` is not it.
    AndroidDocumentPtr backupsFolder(const QString &handle) const;
    // A new document of the backups folder holding `bytes` as text; `whose` names the bytes in
    // the failure when they are not UTF-8. Throws.
    void writeTextDocument(const QString &backupsSubfolder, const QString &documentName, const QByteArray &bytes,
                           const QString &whose);

    AndroidApi &m_android;
    // Found or made by backupsSubfolder, used by the other backup operations of the same save
    // on its worker.
    AndroidDocumentPtr m_backupsFolder;
};

} // namespace velmora
