// The composition root: makes every piece of the running program once, wires them together
// and registers each to the layout as what it is. main() and the tests that start the whole
// program go through compose(); nothing below it makes or finds a piece by itself.
#pragma once

#include "app/chooserhost.h"
#include "app/keyrouter.h"
#include "app/navigation.h"
#include "app/navmenu.h"
#include "app/velmora.h"
#include "dialogs/popupservice.h"
#include "dialogs/popupstack.h"
#include "dialogs/textscreens.h"
#include "dialogs/theme.h"
#include "month_screen/monthgui.h"
#include "platform/hostshell.h"
#include "search/searchgui.h"
#include "settings_screen/settingsgui.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace velmora {

class AppSettings;
class CalendarsStorage;
struct CalendarTables;
enum class FolderOp;

// Owns the pieces for as long as the program runs; the window goes first when it ends.
class Composition : public QObject
{
    Q_OBJECT

public:
    ~Composition() override;

    // The program's life: start-up, closing, pausing, resuming.
    [[nodiscard]] Velmora &velmora() const { return *m_app; }

    [[nodiscard]] CalendarTables &tables() const { return m_tables; }
    [[nodiscard]] AppSettings *settings() const { return m_settings.get(); }
    [[nodiscard]] PopupService *popups() const { return m_popups; }
    [[nodiscard]] PopupStack *popupStack() const;
    [[nodiscard]] MonthGUI *monthgui() const { return m_monthgui; }
    [[nodiscard]] SearchGUI *searchgui() const { return m_searchgui; }
    [[nodiscard]] SettingsGUI *settingsgui() const { return m_settingsgui; }
    [[nodiscard]] Theme *theme() const { return m_theme; }
    [[nodiscard]] TextScreens *texts() const { return m_texts; }
    [[nodiscard]] Navigation *screens() const { return m_screens; }
    [[nodiscard]] FolderChooserHost *chooser() const { return m_chooser; }
    [[nodiscard]] NavMenu *menu() const { return m_menu; }
    [[nodiscard]] KeyRouter *keys() const { return m_keys; }
    [[nodiscard]] HostShell &hostShell() { return *m_hostShell; }
    [[nodiscard]] QQmlApplicationEngine *engine() const { return m_engine.get(); }
    [[nodiscard]] QQuickWindow *window() const;

    // Calendars folder and files.
    [[nodiscard]] CalendarsStorage *storage() const { return m_storage; }
    // Replaces the storage object (tests hand in one with a hanging folder listing, say).
    void setStorage(CalendarsStorage *storage);

signals:
    // A folder was picked in the chooser; the Settings screen shows it in its folder field.
    void calendarsFolderPicked(const QString &path);

private:
    friend std::unique_ptr<Composition> compose(const AppFolders &folders, CalendarTables &tables);
    Composition(const AppFolders &folders, CalendarTables &tables);

    // The storage wants a folder picked: the chooser opens on the suggested folder.
    void showFolderChooser(FolderOp nextop);

    AppFolders m_folders;
    CalendarTables &m_tables;
    std::unique_ptr<AppSettings> m_settings;
    PopupService *m_popups = nullptr;
    std::unique_ptr<HostShell> m_hostShell;
    Theme *m_theme = nullptr;
    TextScreens *m_texts = nullptr;
    NavMenu *m_menu = nullptr;
    Navigation *m_screens = nullptr;
    FolderChooserHost *m_chooser = nullptr;
    KeyRouter *m_keys = nullptr;
    MonthGUI *m_monthgui = nullptr;
    SearchGUI *m_searchgui = nullptr;
    SettingsGUI *m_settingsgui = nullptr;
    CalendarsStorage *m_storage = nullptr;
    Velmora *m_app = nullptr;
    // Last, so that it goes first: the layout's bindings read every piece above while it is torn down.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};

// Makes and wires the whole program on `folders`; `tables` are the calendars it shows and
// changes, and outlive it. Nothing runs yet: velmora().build() loads the window and
// velmora().on_start() starts the program.
[[nodiscard]] std::unique_ptr<Composition> compose(const AppFolders &folders, CalendarTables &tables);

} // namespace velmora
