#include "velmora.h"

#include "app/abouttext.h"
#include "app/chooserhost.h"
#include "app/navigation.h"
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
#include "settings_screen/settingsgui.h"
#include "dialogs/markup.h"
#include "dialogs/popupservice.h"
#include "dialogs/textscreens.h"
#include "dialogs/theme.h"
#include "platform/androidwindow.h"
#include "platform/hostshell.h"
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

const QString missingFilesMessage = QStringLiteral(
    "[b]Fatal error: missing app files[/b]\n\nThis app cannot run, because it cannot find one or more of its "
    "supporting files.  Did you move the executable without its folder?  That doesn't work.\n\nThe app will close "
    "itself to avoid exceptions.  Please ensure that the app install folder is complete, and see the User Guide's "
    "App-Packages coverage for more info.");

const QString adminFilesMessage = QStringLiteral(
    "[b]Fatal error: cannot write admin files[/b]\n\nThis app cannot run because it does not have permission to "
    "write its admin files.  On Windows, this is often caused by unzipping the package in C:\\Program Files; please "
    "use any other location.  In other cases, please ensure that the app's data folder is available and allows "
    "reads and writes.\n\nThe app will close itself to avoid exceptions.  Please see the User Guide's App-Packages "
    "coverage for more info.");

Velmora::Velmora(AppPieces pieces, QObject *parent)
    : QObject(parent), m_pieces(std::move(pieces))
{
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
    return QDir(m_pieces.folders.dataFolder.isEmpty() ? QStringLiteral(".") : m_pieces.folders.dataFolder).filePath(name);
}

QString Velmora::dataFolderUrl() const
{
    return QUrl::fromLocalFile(QFileInfo(m_pieces.folders.dataFolder.isEmpty() ? QStringLiteral(".") : m_pieces.folders.dataFolder)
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
    m_pieces.theme.setStyle(m_pieces.settings.text(QStringLiteral("colortheme")));
    setEditbubbles(m_pieces.settings.text(QStringLiteral("editbubbles")));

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

    m_pieces.screens.mark_month_entry();
    trace("end app.build");
    return root;
}

void Velmora::on_start()
{
    trace(QString(80, QLatin1Char('~')));
    trace("app.on_start");
    // The popup stack exists from build() on, so QML can bind to it; it starts empty here.
    // The calendar text escaping follows this setting for the whole run.
    retainLiteralBackslashes = m_pieces.settings.boolean(QStringLiteral("retainLiteralBackslashes"));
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
    startAndroidWindow(window(), m_pieces.popups, m_pieces.hostShell, [this] { return m_pieces.theme.dark(); }, this);

    const QStringList vital = {HELP_FILE, ABOUT_FILE, TERMS_OF_USE_FILE};
    for (const QString &name : vital) {
        if (!QFile::exists(dataFile(name))) {
            m_pieces.popups.info_message(missingFilesMessage, false, false, [this] { shutdown_app(); });
            trace("end app.on_start");
            return;
        }
    }
    try {
        m_runnum = get_and_inc_run_counter(m_pieces.folders.privateFolder);
    } catch (const std::exception &e) {
        trace("run counter failed:", e.what());
        m_pieces.popups.info_message(adminFilesMessage, false, false, [this] { shutdown_app(); });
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
        m_pieces.popups.info_message(welcomeMessage(headed), false, false, [this] { after_terms_of_use(); });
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
    set_font_size(m_pieces.settings.integer(QStringLiteral("globalfontsize")));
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

const QString closeWarningTitle = QStringLiteral("Confirm App Close");
const QString closeChangesMessage = QStringLiteral(
    "[b]Unsaved calendar changes[/b]\n\n[u][i]Caution[/i][/u]: some of your calendars have unsaved changes.\n\nTo "
    "save these changes, tap Cancel and then Save Calendars in the main menu.  To discard changes and close the app "
    "now, tap Confirm.");
const QString closeNoChangesMessage = QStringLiteral(
    "[b]No unsaved calendar changes[/b]\n\nNone of your calendars have unsaved changes and no Save is required.  "
    "Tap Confirm to close the app now or Cancel to keep using it.");

void Velmora::warn_before_exit(bool changedCalendars)
{
    // The close button can be pressed again behind the open warning: one warning is enough.
    const auto &open = m_pieces.popups.popupStack()->popups();
    if (m_closeWarning && std::any_of(open.cbegin(), open.cend(), [this](const Popup &p) { return p.body == m_closeWarning; }))
        return;
    auto *confirm = new DialogBody(DialogBody::ConfirmDialog, changedCalendars ? closeChangesMessage : closeNoChangesMessage);
    confirm->setDestructive(changedCalendars);
    confirm->setHandler(QStringLiteral("onyes"), [this](DialogBody *) { shutdown_app(); });
    confirm->setHandler(QStringLiteral("onno"), [this](DialogBody *body) { m_pieces.popups.dismiss_popup(body); });
    m_closeWarning = m_pieces.popups.postPopup(closeWarningTitle, confirm, 0.9, 0.8);
}

bool Velmora::catch_back_button(int key)
{
    if (key != Qt::Key_Escape)
        return false;
    trace("back button press");
    if (FolderChooser *chooser = m_pieces.chooser.folderchooser()) {
        chooser->back();
        return true;
    }
    // Dialogs close through their own buttons only.
    if (!m_pieces.popups.popupStack()->empty())
        return true;
    if (m_pieces.screens.currentScreen() != QLatin1String("month")) {
        m_pieces.screens.switch_to_screen(QStringLiteral("month"));
        m_pieces.screens.manage_menu_post_click(QStringLiteral("month"), false);
        return true;
    }
    if (anyCalendarDirty(m_pieces.tables.dirty)) {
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
    if (anyCalendarDirty(m_pieces.tables.dirty)) {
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
    trace("App.on_resume", m_pieces.screens.currentScreen());
    m_paused = false;
    // Scrolled text can come back blank after a pause that cut a scroll short: set it anew.
    m_pieces.texts.refill_shown(m_pieces.screens.currentScreen());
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

// ---------------------------------------------------------------- font size

void Velmora::set_font_size(double size)
{
    m_pieces.theme.setFontSize(size);
    m_pieces.texts.mark_texts_stale();
}
void Velmora::setEditbubbles(const QString &value)
{
    if (m_editbubbles == value)
        return;
    m_editbubbles = value;
    emit editbubblesChanged();
}


void Velmora::refill_month_widgets()
{
    m_pieces.monthgui.fill_days();
    m_pieces.monthgui.fill_events();
}

void Velmora::open_web_page(const QString &url) const
{
    m_pieces.hostShell.open_web_page(url);
}

void Velmora::launch_file_explorer(const QString &folder) const
{
    m_pieces.hostShell.launch_file_explorer(!folder.isEmpty() ? folder : m_pieces.settings.text(QStringLiteral("calendarsfolder")));
}

} // namespace velmora
