#include "velmora.h"

#include "app/abouttext.h"
#include "app/androidhookup.h"
#include "app/keyrouter.h"
#include "dialogs/folderchooser.h"
#include "month_screen/eventdialogs.h"
#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/pcfiles.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "common/filewritegate.h"
#include "dialogs/markup.h"
#include "dialogs/textscreens.h"
#include "dialogs/theme.h"
#include "platform/androidwindow.h"
#include "platform/privatefiles.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QJSEngine>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace velmora {

namespace {
QString readWholeFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}
} // namespace

const QString Velmora::missingFilesMessage = QStringLiteral(
    "[b]Fatal error: missing app files[/b]\n\nThis app cannot run, because it cannot find one or more of its "
    "supporting files.  Did you move the executable without its folder?  That doesn't work.\n\nThe app will close "
    "itself to avoid exceptions.  Please ensure that the app install folder is complete, and see the User Guide's "
    "App-Packages coverage for more info.");

const QString Velmora::adminFilesMessage = QStringLiteral(
    "[b]Fatal error: cannot write admin files[/b]\n\nThis app cannot run because it does not have permission to "
    "write its admin files.  On Windows, this is often caused by unzipping the package in C:\\Program Files; please "
    "use any other location.  In other cases, please ensure that the app's data folder is available and allows "
    "reads and writes.\n\nThe app will close itself to avoid exceptions.  Please see the User Guide's App-Packages "
    "coverage for more info.");

Velmora::Velmora(AppPieces pieces, QObject *parent)
    : QObject(parent), m_pieces(std::move(pieces))
{
    connect(&m_pieces.monthgui, &MonthGUI::moveRequested, this, &Velmora::runMonthMove);
}

Velmora::~Velmora() = default;

std::function<void(int)> &Velmora::processExit()
{
    static std::function<void(int)> exitFn = [](int status) {
        std::fflush(stdout);
        // At once: workers stuck on a hung drive must not hold the process.
        std::_Exit(status);
    };
    return exitFn;
}

void Velmora::post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

QString Velmora::dataFile(const QString &name) const
{
    return QDir(m_folders.dataFolder.isEmpty() ? QStringLiteral(".") : m_folders.dataFolder).filePath(name);
}

QString Velmora::dataFolderUrl() const
{
    return QUrl::fromLocalFile(QFileInfo(m_folders.dataFolder.isEmpty() ? QStringLiteral(".") : m_folders.dataFolder)
                                   .absoluteFilePath() + QLatin1Char('/'))
        .toString();
}

QQuickWindow *Velmora::window() const
{
    const QList<QObject *> roots = m_pieces.engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst());
}

// ---------------------------------------------------------------- start-up

QObject *Velmora::build()
{
    trace(QString(80, QLatin1Char('@')));
    trace("app.build");
    m_pieces.theme.setStyle(m_settings.text(QStringLiteral("colortheme")));
    setEditbubbles(m_settings.text(QStringLiteral("editbubbles")));

    m_pieces.engine.load(QUrl(QStringLiteral("qrc:/Velmora/Main.qml")));
    QObject *root = m_pieces.engine.rootObjects().isEmpty() ? nullptr : m_pieces.engine.rootObjects().constFirst();
    if (QQuickWindow *win = window()) {
        // The render thread reports the swap; the queued call brings it to this thread.
        auto shown = std::make_shared<QMetaObject::Connection>();
        *shown = connect(win, &QQuickWindow::frameSwapped, this, [this, shown] {
            disconnect(*shown);
            m_firstFrameShown = true;
            for (auto &fn : std::exchange(m_afterFirstFrame, {}))
                fn();
        }, Qt::QueuedConnection);
    }

    m_menuPriorSelect = QStringLiteral("month");
    const Theme &theme = m_pieces.theme;
    m_pieces.menu.recolor(theme.manual_theme_color_fg(), theme.manual_theme_color_bg(), m_menuPriorSelect,
                          theme.manual_theme_color_sel());
    trace("end app.build");
    return root;
}

void Velmora::on_start()
{
    trace(QString(80, QLatin1Char('~')));
    trace("app.on_start");
    // The popup stack exists from build() on, so QML can bind to it; it starts empty here.
    // The calendar text escaping follows this setting for the whole run.
    retainLiteralBackslashes = m_settings.boolean(QStringLiteral("retainLiteralBackslashes"));
    // The month grid shows the current month's days from here on; its events come with the load.
    m_pieces.monthgui.fill_days();
    m_pieces.settingsgui.fix_widgets_for_theme(m_pieces.theme.style());
    m_pieces.settingsgui.fill_widgets_from_settings();
    startup_gui_and_config_tweaks();
    // The suggested calendars folder exists from the first start on, picked or not (PCs only).
    if (!platform().RunningOnAndroid) {
        m_defcalspath = QDir(m_pieces.storage()->default_calendar_folder_path()).filePath(CALENDARS_FOLDER_DEFAULT_NAME);
        if (!QDir().mkpath(m_defcalspath))
            trace("Cannot make suggested calendars folder:", m_defcalspath);
    }

    bindWindowEvents();
    if (QQuickWindow *win = window()) {
        win->setTitle(APPNAME);
        const QString icon = dataFile(QStringLiteral("icons/velmora.gif"));
        if (QFile::exists(icon)) {
            win->setIcon(QIcon(icon));
            QGuiApplication::setWindowIcon(QIcon(icon));
        }
    }
    // Android: system bars in the theme's colours, edge to edge from Android 11 on.
    startAndroidWindow(window(), *m_popups, m_pieces.hostShell, [this] { return m_pieces.theme.dark(); }, this);

    const QStringList vital = {HELP_FILE, ABOUT_FILE, TERMS_OF_USE_FILE};
    for (const QString &name : vital) {
        if (!QFile::exists(dataFile(name))) {
            m_popups->info_message(missingFilesMessage, false, false, [this] { shutdown_app(); });
            trace("end app.on_start");
            return;
        }
    }
    try {
        m_runnum = get_and_inc_run_counter(m_folders.privateFolder);
    } catch (const std::exception &e) {
        trace("run counter failed:", e.what());
        m_popups->info_message(adminFilesMessage, false, false, [this] { shutdown_app(); });
        trace("end app.on_start");
        return;
    }

    const QString terms = readWholeFile(dataFile(TERMS_OF_USE_FILE));
    const QString headed = headedTermsText(terms);
    m_pieces.texts.stage(readWholeFile(dataFile(HELP_FILE)),
                         fillAboutTemplate(readWholeFile(dataFile(ABOUT_FILE)), platformName(), headed));

    if (m_runnum > 1)
        after_terms_of_use();
    else
        m_popups->info_message(welcomeMessage(headed), false, false, [this] { after_terms_of_use(); });
    trace("end app.on_start");
    trace(QString(80, QLatin1Char('~')));
}

bool Velmora::buildAndStart()
{
    if (!build())
        return false;
    on_start();
    return true;
}

void Velmora::startup_gui_and_config_tweaks()
{
    set_font_size(m_settings.integer(QStringLiteral("globalfontsize")));
    // Wheel scrolling of the Help and About views is tuned in their QML (Flickable settings).
}

void Velmora::after_terms_of_use()
{
    // The calendar storage hooks in here: confirm or ask for the folder, then load. The load
    // waits for the first frame: started before it, the parse of a 100,000-event calendar took
    // the cores from that frame, which came 1.19 to 1.26 times as late as with an empty folder;
    // now 0.93 to 1.07 (bench_startup's first_frame_big_vs_empty, three runs each).
    after_first_frame([this] {
        post([this] {
            if (m_calendarLoadHook)
                m_calendarLoadHook();
            else if (CalendarsStorage *storage = m_pieces.storage())
                storage->run_with_calendars_folder(FolderOp::Load);
        });
    });
}

void Velmora::after_first_frame(std::function<void()> fn)
{
    const QQuickWindow *win = window();
    if (m_firstFrameShown || !win || !win->isVisible())
        fn();
    else
        m_afterFirstFrame.push_back(std::move(fn));
}

void Velmora::traceLine(const QString &text) const
{
    trace(text);
}

void Velmora::shutdown_app()
{
    trace("shutdown_app: goodbye");
    trace(QString(80, QLatin1Char('-')));
    // A save's worker may be in the middle of a calendar file: let that file finish, so no
    // half-written file or temporary file stays in the folder, but never wait on a hung drive
    // for long. No further write starts after this.
    if (!closeFileWritesForExit(std::chrono::milliseconds(closingWriteWaitMs)))
        trace("shutdown_app: a file write did not finish in time");
    processExit()(0);
}

const QString Velmora::closeWarningTitle = QStringLiteral("Confirm App Close");
const QString Velmora::closeChangesMessage = QStringLiteral(
    "[b]Unsaved calendar changes[/b]\n\n[u][i]Caution[/i][/u]: some of your calendars have unsaved changes.\n\nTo "
    "save these changes, tap Cancel and then Save Calendars in the main menu.  To discard changes and close the app "
    "now, tap Confirm.");
const QString Velmora::closeNoChangesMessage = QStringLiteral(
    "[b]No unsaved calendar changes[/b]\n\nNone of your calendars have unsaved changes and no Save is required.  "
    "Tap Confirm to close the app now or Cancel to keep using it.");

void Velmora::warn_before_exit(bool changedCalendars)
{
    // The close button can be pressed again behind the open warning: one warning is enough.
    const auto &open = popupStack()->popups();
    if (m_closeWarning && std::any_of(open.cbegin(), open.cend(), [this](const Popup &p) { return p.body == m_closeWarning; }))
        return;
    auto *confirm = new DialogBody(DialogBody::ConfirmDialog, changedCalendars ? closeChangesMessage : closeNoChangesMessage);
    confirm->setDestructive(changedCalendars);
    confirm->setHandler(QStringLiteral("onyes"), [this](DialogBody *) { shutdown_app(); });
    confirm->setHandler(QStringLiteral("onno"), [this](DialogBody *body) { m_popups->dismiss_popup(body); });
    m_closeWarning = m_popups->postPopup(closeWarningTitle, confirm, 0.9, 0.8);
}

bool Velmora::catch_back_button(int key)
{
    if (key != Qt::Key_Escape)
        return false;
    trace("back button press");
    if (m_folderchooser) {
        m_folderchooser->back();
        return true;
    }
    // Dialogs close through their own buttons only.
    if (!popupStack()->empty())
        return true;
    if (m_currentScreen != QLatin1String("month")) {
        switch_to_screen(QStringLiteral("month"));
        manage_menu_post_click(QStringLiteral("month"), false);
        return true;
    }
    if (anyCalendarDirty(m_tables.dirty)) {
        warn_before_exit(true);
        return true;
    }
    if (platform().RunningOnAndroid) {
        warn_before_exit(false);
        return true;
    }
    shutdown_app();
    return true;
}

bool Velmora::on_request_close()
{
    trace("app request close");
    if (platform().RunningOnAndroid)
        return false;
    if (anyCalendarDirty(m_tables.dirty)) {
        warn_before_exit(true);
        return true;
    }
    shutdown_app();
    return false;
}

bool Velmora::on_pause()
{
    trace("App.on_pause");
    m_paused = true;
    return true;
}

void Velmora::on_resume()
{
    trace("App.on_resume", m_currentScreen);
    m_paused = false;
    // Scrolled text can come back blank after a pause that cut a scroll short: set it anew.
    m_pieces.texts.refill_shown(m_currentScreen);
}

void Velmora::on_stop()
{
    trace("App.on_stop");
}

void Velmora::bindWindowEvents()
{
    if (QQuickWindow *win = window()) {
        win->installEventFilter(this);
        m_pieces.keys.watch(win);
    }
    // Desktops have no pause: a window that leaves the foreground pauses, one that comes back
    // resumes (phones call the handlers from their own activity).
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                if (m_paused)
                    on_resume();
            } else if (!m_paused && (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)) {
                on_pause();
            }
        });
    }
}

bool Velmora::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::Close && on_request_close()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool Velmora::on_window_key(int key, Qt::KeyboardModifiers modifiers)
{
    return m_pieces.keys.shortcut(key, modifiers);
}

// ---------------------------------------------------------------- font size

void Velmora::set_font_size(double size)
{
    m_pieces.theme.setFontSize(size);
    m_pieces.texts.mark_texts_stale();
}

const std::vector<MenuEntry> &menuEntries()
{
    using G = MenuEntry::Group;
    using A = Velmora;
    static const std::vector<MenuEntry> entries = {
        {"month", "Month", G::SwitchScreen, 0xe916, [](A &a, const QString &id) { a.on_menu_switch_screen(id); }},  // date_range
        {"search", "Search", G::SwitchScreen, 0xe8b6, [](A &a, const QString &id) { a.on_menu_switch_screen(id); }},  // search
        {"goto", "Go To Date", G::OpenMonth, 0xe878, [](A &a, const QString &id) { a.on_menu_goto(id); }},  // event
        {"save", "Save Calendars", G::Neutral, 0xe161, [](A &a, const QString &id) { a.on_menu_save(id); }},  // save
        {"new", "New Calendar", G::Neutral, 0xe89c, [](A &a, const QString &id) { a.on_menu_new(id); }},  // note_add
        {"theme", "Toggle Theme", G::Neutral, 0xe3ab, [](A &a, const QString &id) { a.on_theme(id, true); }},  // brightness_6
        {"settings", "Settings", G::SwitchScreen, 0xe8b8, [](A &a, const QString &id) { a.on_menu_switch_screen(id); }},  // settings
        {"help", "Help", G::SwitchScreen, 0xe887, [](A &a, const QString &id) { a.on_menu_help(id); }},  // help
        {"about", "About", G::SwitchScreen, 0xe88e, [](A &a, const QString &id) { a.on_menu_about(id); }},  // info
        {"today", "Today", G::OpenMonth, 0xe8df, [](A &a, const QString &id) { a.on_menu_today(id); }},  // today
        {"nextmo", "Next Month", G::OpenMonth, 0xe409, [](A &a, const QString &id) { a.on_menu_nextmonth(id); }},  // navigate_next
        {"priormo", "Prior Month", G::OpenMonth, 0xe408, [](A &a, const QString &id) { a.on_menu_priormonth(id); }},  // navigate_before
        {"nextyr", "Next Year", G::OpenMonth, 0xe044, [](A &a, const QString &id) { a.on_menu_nextyear(id); }},  // skip_next
        {"prioryr", "Prior Year", G::OpenMonth, 0xe045, [](A &a, const QString &id) { a.on_menu_prioryear(id); }},  // skip_previous
    };
    return entries;
}

namespace {
QStringList menuIds(std::optional<MenuEntry::Group> group)
{
    QStringList ids;
    for (const MenuEntry &e : menuEntries())
        if (!group || e.group == *group)
            ids << QString::fromLatin1(e.id);
    return ids;
}
} // namespace

const QStringList &Velmora::menuAllItems()
{
    static const QStringList items = menuIds(std::nullopt);
    return items;
}

const QStringList &Velmora::menuSwitchScreenItems()
{
    static const QStringList items = menuIds(MenuEntry::Group::SwitchScreen);
    return items;
}

const QStringList &Velmora::menuOpenMonthItems()
{
    static const QStringList items = menuIds(MenuEntry::Group::OpenMonth);
    return items;
}

const QStringList &Velmora::menuNeutralItems()
{
    static const QStringList items = menuIds(MenuEntry::Group::Neutral);
    return items;
}

void Velmora::setDrawerOpen(bool open)
{
    if (m_drawerOpen == open)
        return;
    m_drawerOpen = open;
    emit drawerOpenChanged();
}

void Velmora::toggle_menu()
{
    setDrawerOpen(!m_drawerOpen);
}

void Velmora::switch_to_screen(const QString &switchto)
{
    if (m_currentScreen == switchto)
        return;
    m_currentScreen = switchto;
    emit currentScreenChanged();
}

void Velmora::manage_menu_post_click(const QString &clicked, bool toggle)
{
    if (toggle && !m_menuFromKeys)
        toggle_menu();
    // After the drawer has changed state.
    post([this, clicked] {
        QString marked;
        if (menuSwitchScreenItems().contains(clicked)) {
            m_menuPriorSelect = clicked;
            marked = clicked;
        } else if (menuOpenMonthItems().contains(clicked)) {
            m_menuPriorSelect = QStringLiteral("month");
            marked = m_menuPriorSelect;
        } else if (menuNeutralItems().contains(clicked)) {
            marked = m_menuPriorSelect;
        }
        const Theme &theme = m_pieces.theme;
        m_pieces.menu.recolor(theme.manual_theme_color_fg(), theme.manual_theme_color_bg(), marked,
                              theme.manual_theme_color_sel());
    });
}

void Velmora::on_menu_item(const QString &id)
{
    trace("menu", id);
    // A load or save runs: the tables are its own until its busy popup is closed.
    if (m_popups->busy()) {
        trace("menu action skipped while busy:", id);
        return;
    }
    for (const MenuEntry &e : menuEntries()) {
        if (id == QLatin1String(e.id)) {
            e.handler(*this, id);
            return;
        }
    }
    manage_menu_post_click(id, true);
}

void Velmora::on_menu_item_from_keys(const QString &id)
{
    // A shortcut runs a drawer entry with the drawer closed, and leaves it closed.
    const QScopedValueRollback fromKeys(m_menuFromKeys, true);
    on_menu_item(id);
}

void Velmora::on_menu_switch_screen(const QString &id)
{
    if (id == m_menuPriorSelect)
        trace("skip");
    else
        switch_to_screen(id);
    manage_menu_post_click(id, true);
    emit screenEntered(id);
}

void Velmora::on_menu_help(const QString &id)
{
    if (id != m_menuPriorSelect) {
        m_pieces.texts.fill_before_showing(QStringLiteral("help"));
        switch_to_screen(QStringLiteral("help"));
    }
    manage_menu_post_click(id, true);
    emit screenEntered(QStringLiteral("help"));
}

void Velmora::on_menu_about(const QString &id)
{
    if (id != m_menuPriorSelect) {
        m_pieces.texts.fill_before_showing(QStringLiteral("about"));
        switch_to_screen(QStringLiteral("about"));
    }
    manage_menu_post_click(id, true);
    emit screenEntered(QStringLiteral("about"));
}

void Velmora::on_theme(const QString &instance, bool toggle)
{
    // The screens, the system bars and the Settings screen's field follow the theme (see compose()).
    m_pieces.theme.toggle();
    manage_menu_post_click(instance, toggle);
}

void Velmora::setEditbubbles(const QString &value)
{
    if (m_editbubbles == value)
        return;
    m_editbubbles = value;
    emit editbubblesChanged();
}

} // namespace velmora

namespace velmora {

// ---------------------------------------------------------------- calendars folder and files

void Velmora::openFolderChooser(FolderChooser *chooser)
{
    if (m_folderchooser && m_folderchooser != chooser)
        m_folderchooser->deleteLater();
    m_folderchooser = chooser;
    emit folderchooserChanged();
}

void Velmora::closeFolderChooser()
{
    if (m_folderchooser)
        m_folderchooser->deleteLater();
    m_folderchooser = nullptr;
    emit folderchooserChanged();
}

QPointer<QTimer> Velmora::pending_tap_event() const
{
    return m_pieces.monthgui.pendingTap();
}

std::optional<EventData> &Velmora::copied_event()
{
    return m_pieces.monthgui.copiedEvent();
}

void Velmora::refill_month_widgets()
{
    m_pieces.monthgui.fill_days();
    m_pieces.monthgui.fill_events();
}

void Velmora::on_menu_save(const QString &instance)
{
    if (!anyCalendarDirty(m_tables.dirty))
        m_popups->info_message(QStringLiteral("No changed calendars to save"), true);
    else
        post([this] {
            if (CalendarsStorage *storage = m_pieces.storage())
                storage->run_with_calendars_folder(FolderOp::BackupAndSave);
        });
    manage_menu_post_click(instance, true);
}

void Velmora::on_menu_new(const QString &instance)
{
    auto *body = new DialogBody(
        DialogBody::NewCalendarDialog,
        QStringLiteral("[b]Enter new calendar name[/b]\n\nBelow, please enter the name of the new calendar you wish to "
                       "add, with or without the \".ics\" extension of its filename.\n\nAdd events to your new calendar "
                       "normally by selecting it in the event dialog, and use the main menu's Save to create the new "
                       "calendar's \".ics\" file."));
    body->setHandler(QStringLiteral("oncancel"), [this](DialogBody *b) { m_popups->dismiss_popup(b); });
    body->setHandler(QStringLiteral("onadd"), [this](DialogBody *b) { add_calendar(b); });
    m_popups->postPopup(QStringLiteral("New Calendar"), body);
    manage_menu_post_click(instance, true);
}

void Velmora::add_calendar(DialogBody *dialog)
{
    // Only the tap that really closed the dialog adds: a doubled tap adds nothing twice.
    const QString typed = dialog ? dialog->inputText() : QString();
    if (!m_popups->dismiss_popup(dialog))
        return;
    CalendarsStorage *storage = m_pieces.storage();
    if (!storage)
        return;
    const auto outcome = storage->add_calendar(typed, m_settings.calendarsfolder());
    m_popups->info_message(CalendarsStorage::addCalendarMessage(outcome), true);
}

} // namespace velmora

namespace velmora {

// ---------------------------------------------------------------- month moves and the date jump

namespace {
QString outOfRangeMessage()
{
    return QStringLiteral("%1 shows the years %2 to %3 only")
        .arg(APPNAME)
        .arg(ViewDateManager::firstYear)
        .arg(ViewDateManager::lastYear);
}
} // namespace

void Velmora::runMonthMove(MonthGUI::Move move, const QString &instance)
{
    if (m_popups->busy())
        return;
    switch (move) {
    case MonthGUI::Move::Today: on_menu_today(instance); break;
    case MonthGUI::Move::NextMonth: on_menu_nextmonth(instance); break;
    case MonthGUI::Move::PriorMonth: on_menu_priormonth(instance); break;
    case MonthGUI::Move::NextYear: on_menu_nextyear(instance); break;
    case MonthGUI::Move::PriorYear: on_menu_prioryear(instance); break;
    }
}

void Velmora::showMovedMonth(bool moved, const QString &instance)
{
    if (!moved)
        m_popups->info_message(outOfRangeMessage(), true);
    switch_to_screen(QStringLiteral("month"));
    // From the drawer, the drawer stays open for the next tap.
    manage_menu_post_click(instance, false);
}

// The month moves need the month screen, which on_start makes; before that they do nothing.
void Velmora::on_menu_today(const QString &instance)
{
    showMovedMonth(m_pieces.monthgui.moveView(MonthGUI::Move::Today), instance);
}

void Velmora::on_menu_nextmonth(const QString &instance)
{
    showMovedMonth(m_pieces.monthgui.moveView(MonthGUI::Move::NextMonth), instance);
}

void Velmora::on_menu_priormonth(const QString &instance)
{
    showMovedMonth(m_pieces.monthgui.moveView(MonthGUI::Move::PriorMonth), instance);
}

void Velmora::on_menu_nextyear(const QString &instance)
{
    showMovedMonth(m_pieces.monthgui.moveView(MonthGUI::Move::NextYear), instance);
}

void Velmora::on_menu_prioryear(const QString &instance)
{
    showMovedMonth(m_pieces.monthgui.moveView(MonthGUI::Move::PriorYear), instance);
}

void Velmora::on_menu_goto(const QString &instance)
{
    Q_UNUSED(instance);
    const ViewDateManager &view = m_pieces.monthgui.viewdate();
    const int month = view.month();
    const int day = view.day();
    const int year = view.year();
    // Re-marked as the neutral entries are: the drawer closes and the mark stays where it is.
    manage_menu_post_click(QStringLiteral("new"), true);
    emit gotoDatePickerRequested(year, month, day);
}

void Velmora::open_web_page(const QString &url) const
{
    m_pieces.hostShell.open_web_page(url);
}

void Velmora::launch_file_explorer(const QString &folder) const
{
    m_pieces.hostShell.launch_file_explorer(!folder.isEmpty() ? folder : m_settings.text(QStringLiteral("calendarsfolder")));
}

void Velmora::on_goto_date(const QDate &value)
{
    if (!m_pieces.monthgui.setViewDate(value)) {
        // Month/day/year, the year in four digits.
        const QString text = value.isValid()
            ? QStringLiteral("%1/%2/%3").arg(value.month(), 2, 10, QLatin1Char('0')).arg(value.day(), 2, 10, QLatin1Char('0'))
                  .arg(value.year(), 4, 10, QLatin1Char('0'))
            : QStringLiteral("(none)");
        m_popups->info_message(QStringLiteral("No such date: %1").arg(text), true);
    }
    switch_to_screen(QStringLiteral("month"));
    manage_menu_post_click(QStringLiteral("goto"), false);
}

QVariantList Velmora::stepped_month(int year, int month, int step) const
{
    const auto stepped = ViewDateManager::steppedMonth(year, month, step);
    return stepped ? QVariantList{stepped->first, stepped->second} : QVariantList{};
}

QVariantList Velmora::stepped_day(int year, int month, int day, int days) const
{
    const QDate stepped = QDate(year, month, day).addDays(days);
    if (!stepped.isValid() || stepped.year() < firstYear() || stepped.year() > lastYear())
        return {};
    return QVariantList{stepped.year(), stepped.month(), stepped.day()};
}

void Velmora::on_goto_picked(int year, int month, int day)
{
    on_goto_date(QDate(year, month, day));
}

} // namespace velmora
