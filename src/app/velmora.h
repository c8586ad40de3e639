// The application object: the hub through which every part of the program meets.
#pragma once

#include "app/keyrouter.h"
#include "app/navmenu.h"
#include "dialogs/popupservice.h"
#include "dialogs/popupstack.h"
#include "month_screen/monthgui.h"
#include "search/searchgui.h"
#include "platform/hostshell.h"
#include "settings_screen/settingsgui.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

Q_MOC_INCLUDE("dialogs/folderchooser.h")

class QQmlApplicationEngine;
class QQmlEngine;
class QJSEngine;
class QQuickWindow;

namespace velmora {

class AppSettings;
class CalendarsStorage;
struct CalendarTables;
class FolderChooser;
class TextScreens;
class Theme;
enum class FolderOp;

// Where the program finds its own files and keeps its private ones. Tests give their own.
struct AppFolders {
    QString dataFolder = QStringLiteral(".");     // help, about and terms texts, icons, fonts
    QString privateFolder = QStringLiteral(".");  // settings.json, runcounter.txt
};

// The pieces the application object works with; the composition root makes them and hands them in.
struct AppPieces {
    AppFolders folders;
    CalendarTables &tables;
    AppSettings &settings;
    QQmlApplicationEngine &engine;
    PopupService &popups;
    HostShell &hostShell;
    NavMenu &menu;
    Theme &theme;
    TextScreens &texts;
    KeyRouter &keys;
    MonthGUI &monthgui;
    SearchGUI &searchgui;
    SettingsGUI &settingsgui;
    // The storage of the moment (tests replace it).
    std::function<CalendarsStorage *()> storage;
};

class Velmora : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString editbubbles READ editbubbles WRITE setEditbubbles NOTIFY editbubblesChanged)
    Q_PROPERTY(QString currentScreen READ currentScreen NOTIFY currentScreenChanged)
    // The screens in the order of the screen manager's pages.
    Q_PROPERTY(QStringList screenIds READ menuSwitchScreenItems CONSTANT)
    Q_PROPERTY(int firstYear READ firstYear CONSTANT)
    Q_PROPERTY(int lastYear READ lastYear CONSTANT)
    Q_PROPERTY(bool drawerOpen READ drawerOpen WRITE setDrawerOpen NOTIFY drawerOpenChanged)
    Q_PROPERTY(velmora::PopupStack *popupStack READ popupStack CONSTANT)
    Q_PROPERTY(velmora::NavMenu *menu READ menu CONSTANT)
    Q_PROPERTY(velmora::KeyRouter *keys READ keys CONSTANT)
    Q_PROPERTY(QString dataFolderUrl READ dataFolderUrl CONSTANT)
    Q_PROPERTY(velmora::MonthGUI *monthgui READ monthgui CONSTANT)
    Q_PROPERTY(velmora::SearchGUI *searchgui READ searchgui CONSTANT)
    Q_PROPERTY(velmora::SettingsGUI *settingsgui READ settingsgui CONSTANT)
    Q_PROPERTY(velmora::FolderChooser *folderchooser READ folderchooser NOTIFY folderchooserChanged)

public:
    explicit Velmora(AppPieces pieces, QObject *parent = nullptr);
    ~Velmora() override;

    // Ends the process; replaceable so tests can watch shutdown_app without dying.
    static std::function<void(int)> &processExit();

    // Start-up: build() loads settings and the window, on_start() runs the start sequence.
    QObject *build();
    void on_start();
    // Both, for main().
    bool buildAndStart();

    void startup_gui_and_config_tweaks();
    void after_terms_of_use();
    // Runs `fn` once the window has shown its first frame (at once if it already has, or if
    // there is no window to show).
    void after_first_frame(std::function<void()> fn);
    // When set, runs instead of the calendar load that follows the terms (tests load their own).
    void setCalendarLoadHook(std::function<void()> hook) { m_calendarLoadHook = std::move(hook); }

    [[nodiscard]] FolderChooser *folderchooser() const { return m_folderchooser; }
    void openFolderChooser(FolderChooser *chooser);
    void closeFolderChooser();
    Q_INVOKABLE void refill_month_widgets();
    void on_menu_save(const QString &instance = QStringLiteral("save"));
    void on_menu_new(const QString &instance = QStringLiteral("new"));
    void add_calendar(DialogBody *dialog);

    // One trace line from the layout.
    Q_INVOKABLE void traceLine(const QString &text) const;

    // The host system's browser and file manager. Links of the Help and About texts open web
    // pages; the Help screen's button shows the calendars folder (the setting when none given).
    Q_INVOKABLE void open_web_page(const QString &url) const;
    Q_INVOKABLE void launch_file_explorer(const QString &folder = {}) const;

    // Closing. Every way out goes through shutdown_app, which lets a calendar file being
    // written finish (a few seconds at most) and then ends the process at once.
    Q_INVOKABLE void shutdown_app();
    void warn_before_exit(bool changedCalendars);
    // Escape (Back on phones): true when handled.
    bool catch_back_button(int key);
    // A key that reached no dialog, menu or chooser: the window's shortcuts. True when used.
    bool on_window_key(int key, Qt::KeyboardModifiers modifiers);
    // The window's close button: true keeps the window open.
    bool on_request_close();
    bool on_pause();
    void on_resume();
    void on_stop();
    // How long a closing process waits for a calendar file being written.
    static constexpr int closingWriteWaitMs = 4000;
    static const QString closeWarningTitle;
    static const QString closeChangesMessage;
    static const QString closeNoChangesMessage;

    // Font size: every text follows it; the Help and About texts are set anew when next shown.
    void set_font_size(double size);

    Q_INVOKABLE void toggle_menu();
    Q_INVOKABLE void switch_to_screen(const QString &switchto);
    void manage_menu_post_click(const QString &clicked, bool toggle = true);
    // A tap on a drawer entry; dispatches to its handler.
    Q_INVOKABLE void on_menu_item(const QString &id);
    // The same for a shortcut key: the drawer stays closed.
    void on_menu_item_from_keys(const QString &id);
    void on_menu_switch_screen(const QString &id);
    void on_menu_help(const QString &id);
    void on_menu_about(const QString &id);
    // Dark to Light and back.
    Q_INVOKABLE void on_theme(const QString &instance = QStringLiteral("theme"), bool toggle = true);

    // The month screen: its controller, the month moves and the jump to a date.
    [[nodiscard]] MonthGUI *monthgui() const { return &m_pieces.monthgui; }
    [[nodiscard]] SearchGUI *searchgui() const { return &m_pieces.searchgui; }
    [[nodiscard]] SettingsGUI *settingsgui() const { return &m_pieces.settingsgui; }
    void on_menu_today(const QString &instance = QStringLiteral("today"));
    void on_menu_nextmonth(const QString &instance = QStringLiteral("nextmo"));
    void on_menu_priormonth(const QString &instance = QStringLiteral("priormo"));
    void on_menu_nextyear(const QString &instance = QStringLiteral("nextyr"));
    void on_menu_prioryear(const QString &instance = QStringLiteral("prioryr"));
    // Opens the date picker on the view date (gotoDatePickerRequested).
    void on_menu_goto(const QString &instance = QStringLiteral("goto"));
    // Shows the month of `value` with its day selected; the Search screen calls it too.
    void on_goto_date(const QDate &value);
    // The years the month can show, and the date picker's month steps within them: [year,
    // month], or an empty list when the step would leave them.
    [[nodiscard]] static int firstYear() { return ViewDateManager::firstYear; }
    [[nodiscard]] static int lastYear() { return ViewDateManager::lastYear; }
    Q_INVOKABLE [[nodiscard]] QVariantList stepped_month(int year, int month, int step) const;
    // The date picker's arrow keys: [year, month, day] `days` days on, or an empty list when
    // that leaves the years.
    Q_INVOKABLE [[nodiscard]] QVariantList stepped_day(int year, int month, int day, int days) const;
    // The date picker's confirm action.
    Q_INVOKABLE void on_goto_picked(int year, int month, int day);
    // The month screen's waiting tap and copied event (null and absent before on_start).
    [[nodiscard]] QPointer<QTimer> pending_tap_event() const;
    [[nodiscard]] std::optional<EventData> &copied_event();

    [[nodiscard]] QString currentScreen() const { return m_currentScreen; }
    [[nodiscard]] bool drawerOpen() const { return m_drawerOpen; }
    void setDrawerOpen(bool open);
    [[nodiscard]] QString menuPriorSelect() const { return m_menuPriorSelect; }
    [[nodiscard]] static const QStringList &menuAllItems();
    [[nodiscard]] static const QStringList &menuSwitchScreenItems();
    [[nodiscard]] static const QStringList &menuOpenMonthItems();
    [[nodiscard]] static const QStringList &menuNeutralItems();

    [[nodiscard]] QString editbubbles() const { return m_editbubbles; }
    void setEditbubbles(const QString &value);

    // State kept on the application object.
    [[nodiscard]] PopupService *popups() const { return m_popups; }
    [[nodiscard]] PopupStack *popupStack() const { return m_popups->popupStack(); }
    [[nodiscard]] NavMenu *menu() const { return &m_pieces.menu; }
    [[nodiscard]] KeyRouter *keys() const { return &m_pieces.keys; }
    [[nodiscard]] QQuickWindow *window() const;
    [[nodiscard]] QString dataFolderUrl() const;
    [[nodiscard]] QString dataFile(const QString &name) const;

    // This run's number, counted from the first start.
    [[nodiscard]] int runnum() const { return m_runnum; }
    // The suggested calendars folder, where the chooser opens (PCs).
    [[nodiscard]] QString defcalspath() const { return m_defcalspath; }
    void setDefcalspath(const QString &path) { m_defcalspath = path; }
    [[nodiscard]] bool folderchooser_open() const { return m_folderchooser != nullptr; }

    // The texts of the two fatal messages.
    static const QString missingFilesMessage;
    static const QString adminFilesMessage;

    // Runs `fn` on the GUI thread at its next turn, from any thread, in the order posted.
    void post(std::function<void()> fn);

signals:
    void editbubblesChanged();
    void currentScreenChanged();
    void drawerOpenChanged();
    // A screen's menu entry ran, from the drawer or a key, whether or not the screen showed
    // already: its first control takes the focus.
    void screenEntered(const QString &screen);
    // Open the date picker on this date.
    void gotoDatePickerRequested(int year, int month, int day);
    void folderchooserChanged();

private:
    // Runs the move a month-screen gesture asked for, as the menu entry of the Month item.
    void runMonthMove(MonthGUI::Move move, const QString &instance);
    // Shows the month screen after a move; a refused move tells the user why.
    void showMovedMonth(bool moved, const QString &instance);
    // Binds the window's keys and close button, and the application's state changes.
    void bindWindowEvents();
    bool eventFilter(QObject *watched, QEvent *event) override;

    AppPieces m_pieces;
    const AppFolders &m_folders = m_pieces.folders;
    int m_runnum = 0;
    QString m_defcalspath;
    std::function<void()> m_calendarLoadHook;
    CalendarTables &m_tables = m_pieces.tables;
    AppSettings &m_settings = m_pieces.settings;
    PopupService *m_popups = &m_pieces.popups;
    // The closing warning while it is open: a second close request stacks nothing.
    QPointer<DialogBody> m_closeWarning;
    bool m_paused = false;
    FolderChooser *m_folderchooser = nullptr;
    QString m_editbubbles = QStringLiteral("Enabled");
    QString m_currentScreen = QStringLiteral("month");
    bool m_drawerOpen = false;
    // A shortcut runs a drawer entry with the drawer closed, and leaves it closed.
    bool m_menuFromKeys = false;
    QString m_menuPriorSelect = QStringLiteral("month");
    bool m_firstFrameShown = false;
    std::vector<std::function<void()>> m_afterFirstFrame;
};

} // namespace velmora
