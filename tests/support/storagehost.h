// The storage object on its own, wired as the application wires it, with no window and no
// GUI: a popup service whose stack records every message, the settings, the tables (a set of
// its own unless a test hands in one, as for two devices in one test) and the folder chooser
// that the storage asks for.
#pragma once

#include "calendar_storage/pcfolderaccess.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "dialogs/folderchooser.h"
#include "dialogs/popupservice.h"
#include "dialogs/storagepresenter.h"
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <memory>

namespace velmora::testing {

class StorageHost
{
public:
    explicit StorageHost(const QString &privateFolder) : StorageHost(privateFolder, m_ownTables) {}
    StorageHost(const QString &privateFolder, CalendarTables &tables)
        : m_tables(tables), m_settings(std::make_unique<AppSettings>(privateFolder,
                                                    [this](const QString &msg) { m_popups.info_message(msg, true); })),
          m_storage(std::make_unique<CalendarsStorage>(std::make_unique<PcFolderAccess>(), *m_settings, tables,
                                                       m_settings->integer(QStringLiteral("maxbackups")))),
          m_presenter(*m_storage, m_popups)
    {
        // Made as the start-up sequence makes it, in the test's own home.
        defcalspath = QDir(m_storage->default_calendar_folder_path()).filePath(CALENDARS_FOLDER_DEFAULT_NAME);
        QDir().mkpath(defcalspath);
        QObject::connect(m_storage.get(), &CalendarsStorage::folderChooserWanted, &m_popups,
                         [this](FolderOp nextop) { openChooser(nextop); });
    }
    ~StorageHost() { delete m_chooser.data(); }

    [[nodiscard]] CalendarsStorage *storage() const { return m_storage.get(); }
    // The storage's file work on this PC.
    [[nodiscard]] PcFolderAccess &access() const { return static_cast<PcFolderAccess &>(m_storage->access()); }
    [[nodiscard]] AppSettings *settings() const { return m_settings.get(); }
    [[nodiscard]] CalendarTables &tables() const { return m_tables; }
    [[nodiscard]] PopupService &popups() { return m_popups; }
    [[nodiscard]] PopupStack *popupStack() const { return m_popups.popupStack(); }
    [[nodiscard]] QString headerize_text_markup(const QString &text) const { return m_popups.headerize_text_markup(text); }
    [[nodiscard]] FolderChooser *folderchooser() const { return m_chooser.data(); }

    QString defcalspath;
    bool folderchooser_open = false;

private:
    void openChooser(FolderOp nextop)
    {
        const QString start = QFileInfo(defcalspath).isDir() ? defcalspath : QDir::homePath();
        QPointer<CalendarsStorage> storage(m_storage.get());
        m_chooser = new FolderChooser(
            start, m_settings->boolean(QStringLiteral("chooserShowHiddenFiles")),
            [storage, nextop](const QString &picked) {
                if (storage)
                    storage->on_selection(picked, nextop);
            },
            [this] {
                if (m_chooser)
                    m_chooser->deleteLater();
                m_chooser = nullptr;
                folderchooser_open = false;
            },
            &m_popups);
        folderchooser_open = true;
    }

    CalendarTables m_ownTables; // first made, last gone: the storage works on them to its end
    CalendarTables &m_tables;
    PopupService m_popups;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<CalendarsStorage> m_storage;
    StoragePresenter m_presenter; // tells what the storage reports with the popups
    QPointer<FolderChooser> m_chooser;
};

} // namespace velmora::testing
