// The application object: the program's life. It runs the start-up sequence, asks before a
// close that would drop unsaved changes, pauses and resumes. Every other piece has its own
// owner; the composition root (compose.h) makes them and hands this object what it needs.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QQmlApplicationEngine;
class QQuickWindow;

namespace velmora {

class AppSettings;
class CalendarsStorage;
struct CalendarTables;
class DialogBody;
class FolderChooserHost;
class HostShell;
class KeyRouter;
class MonthGUI;
class Navigation;
class PopupService;
class SettingsGUI;
class TextScreens;
class Theme;

// Where the program finds its own files and keeps its private ones. Tests give their own.
struct AppFolders {
    QString dataFolder = QStringLiteral(".");     // help, about and terms texts, icons, fonts
    QString privateFolder = QStringLiteral(".");  // settings.json, runcounter.txt
};

// The pieces the program's life works with; the composition root makes them and hands them in.
struct AppPieces {
    AppFolders folders;
    CalendarTables &tables;
    AppSettings &settings;
    QQmlApplicationEngine &engine;
    PopupService &popups;
    HostShell &hostShell;
    Theme &theme;
    TextScreens &texts;
    Navigation &screens;
    FolderChooserHost &chooser;
    KeyRouter &keys;
    MonthGUI &monthgui;
    SettingsGUI &settingsgui;
    // The storage of the moment (tests replace it).
    std::function<CalendarsStorage *()> storage;
};

// How long a closing process waits for a calendar file being written.
inline constexpr int closingWriteWaitMs = 4000;

// The closing warning and the two fatal messages of the start.
extern const QString closeWarningTitle;
extern const QString closeChangesMessage;
extern const QString closeNoChangesMessage;
extern const QString missingFilesMessage;
extern const QString adminFilesMessage;

class Velmora : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString editbubbles READ editbubbles WRITE setEditbubbles NOTIFY editbubblesChanged)
    Q_PROPERTY(QString dataFolderUrl READ dataFolderUrl CONSTANT)

public:
    explicit Velmora(AppPieces pieces, QObject *parent = nullptr);
    ~Velmora() override;

    // Ends the process; replaceable so tests can watch shutdown_app without dying.
    static std::function<void(int)> &processExit();

    // Start-up: build() loads the window, on_start() runs the start sequence.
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

    // This run's number, counted from the first start.
    [[nodiscard]] int runnum() const { return m_runnum; }
    // The suggested calendars folder, where the chooser opens (PCs).
    [[nodiscard]] QString defcalspath() const { return m_defcalspath; }
    void setDefcalspath(const QString &path) { m_defcalspath = path; }
    [[nodiscard]] QQuickWindow *window() const;
    [[nodiscard]] QString dataFolderUrl() const;

    // Closing. Every way out goes through shutdown_app, which lets a calendar file being
    // written finish (a few seconds at most) and then ends the process at once.
    Q_INVOKABLE void shutdown_app();
    void warn_before_exit(bool changedCalendars);
    // Escape (Back on phones): true when handled.
    bool catch_back_button(int key);
    // The window's close button: true keeps the window open.
    bool on_request_close();
    bool on_pause();
    void on_resume();
    void on_stop();

    // A load has finished: the month shows its days and events.
    void refill_month_widgets();
    // Every text follows the size; the Help and About texts are set anew when next shown.
    void set_font_size(double size);
    // The text fields' edit bubbles, "Enabled" or not, from the setting; the Settings screen changes it.
    [[nodiscard]] QString editbubbles() const { return m_editbubbles; }
    void setEditbubbles(const QString &value);

    // The host system's browser and file manager. Links of the Help and About texts open web
    // pages; the Help screen's button shows the calendars folder (the setting when none given).
    Q_INVOKABLE void open_web_page(const QString &url) const;
    Q_INVOKABLE void launch_file_explorer(const QString &folder = {}) const;
    // One trace line from the layout.
    Q_INVOKABLE void traceLine(const QString &text) const;

signals:
    void editbubblesChanged();

private:
    [[nodiscard]] QString dataFile(const QString &name) const;
    // Runs `fn` on the GUI thread at its next turn, in the order posted.
    void post(std::function<void()> fn);
    // Binds the window's keys and close button, and the application's state changes.
    void bindWindowEvents();
    bool eventFilter(QObject *watched, QEvent *event) override;

    AppPieces m_pieces;
    int m_runnum = 0;
    QString m_defcalspath;
    std::function<void()> m_calendarLoadHook;
    // The closing warning while it is open: a second close request stacks nothing.
    QPointer<DialogBody> m_closeWarning;
    bool m_paused = false;
    QString m_editbubbles = QStringLiteral("Enabled");
    bool m_firstFrameShown = false;
    std::vector<std::function<void()>> m_afterFirstFrame;
};

} // namespace velmora
