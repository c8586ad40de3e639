// The storage object on Android: the calendars folder is a document tree that the user granted
// through the system's folder picker, and every file is reached through the document provider.
#pragma once

#include "calendar_storage/storage.h"
#include "platform/androidapi.h"

#include <optional>

namespace velmora {

class CalendarsStorage_Android : public CalendarsStorage, private ActivityResultListener
{
    Q_OBJECT

public:
    static constexpr int REQUEST_ID_OPEN_DOCUMENT_TREE = 987654;
    static inline const QString ICS_MIME_TYPE = QStringLiteral("text/calendar");

    CalendarsStorage_Android(AndroidApi &android, PopupInterface &popups, AppSettings &settings,
                             CalendarTables &tables, int maxbackups, QObject *parent = nullptr);
    ~CalendarsStorage_Android() override;

    // The URI text made readable: "+" as a blank, percent escapes decoded as UTF-8, undecodable
    // sequences dropped.
    [[nodiscard]] QString pprintFolder(const QString &folder) const override;
    // No suggested folder on Android: the picker opens where the system opens it.
    [[nodiscard]] QString default_calendar_folder_path() const override { return {}; }
    void run_with_calendars_folder(FolderOp nextop, bool forcedask = false) override;
    void ask_calendars_folder(FolderOp nextop) override;
    void load_all_ics_files(const QString &folder) override;
    void save_one_ics_file(const QString &icsfilename, const QString &icsfolder, const QByteArray &icstext,
                           const CalendarFileRead *expected = nullptr) override;
    [[nodiscard]] bool calendar_file_exists(const QString &folder, const QString &icsfilename) override;
    // The backups subfolder's document URI text. The backups listed in it are handed on by
    // their names, which sort as the backups' times do.
    [[nodiscard]] QString backups_get_subfolder(const QString &folder) override;
    [[nodiscard]] QStringList backups_glob_dir(const QString &backupsSubfolder, const QString &icsfilename,
                                               BackupKind kind = BackupKind::Backup) override;
    // Copied into the backups folder with its bytes, then removed.
    QString backups_move_file(const QString &folder, const QString &name, const QString &backupsSubfolder) override;
    void backups_remove_file(const QString &prunee) override;
    void backups_backup_file(const QString &folder, const QString &icsfilename, const QString &backupsSubfolder,
                             const QString &backupname) override;
    // Sizes and times come from the descriptor the provider hands out; a provider that streams
    // through a pipe gives none, and then only the bytes tell a change.
    [[nodiscard]] CalendarFileLook calendar_file_look(const QString &folder, const QString &icsfilename) override;
    [[nodiscard]] CalendarFileRead read_calendar_file(const QString &folder, const QString &icsfilename) override;
    [[nodiscard]] std::function<CalendarFileLooks()> calendar_file_looks(const QString &folder) override;
    // Written as backups are: through text, with single line feeds.
    void backups_write_file(const QString &backupsSubfolder, const QString &name, const QByteArray &bytes) override;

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

    AndroidApi &m_android;
    // The operation the open picker was asked for.
    std::optional<FolderOp> m_pendingNextop;
    // Found or made by backups_get_subfolder, used by the other backup operations of the same
    // save on its worker.
    AndroidDocumentPtr m_backupsFolder;
};

} // namespace velmora
