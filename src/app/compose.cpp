#include "compose.h"

#include "app/androidhookup.h"
#include "app/chooserhost.h"
#include "app/keyrouter.h"
#include "app/navigation.h"
#include "app/navmenu.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "dialogs/folderchooser.h"
#include "dialogs/popupservice.h"
#include "dialogs/textscreens.h"
#include "dialogs/theme.h"
#include "month_screen/monthgui.h"
#include "platform/androidwindow.h"
#include "search/searchgui.h"
#include "settings/settings.h"
#include "settings_screen/settingsgui.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqml.h>
#include <mutex>

namespace velmora {

namespace {

// The layout reaches each piece by the name it is registered under. The names are registered
// once per process; each engine finds the pieces of the composition that made it, so that
// several programs in one test process never see one another's pieces.
constexpr const char *kPieceProperty = "velmoraPiece_";

template<typename T>
void registerPiece(const char *name)
{
    qmlRegisterSingletonType<T>("Velmora", 1, 0, name, [name](QQmlEngine *engine, QJSEngine *) -> QObject * {
        auto *piece = engine->property((QByteArray(kPieceProperty) + name).constData()).template value<QObject *>();
        if (piece)
            QJSEngine::setObjectOwnership(piece, QJSEngine::CppOwnership);
        return piece;
    });
}

void registerPieceNames()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerPiece<Velmora>("App");
        registerPiece<Theme>("Theme");
        registerPiece<TextScreens>("Texts");
        registerPiece<Navigation>("Screens");
        registerPiece<NavMenu>("DrawerMenu");
        registerPiece<KeyRouter>("WindowKeys");
        registerPiece<PopupStack>("Popups");
        registerPiece<FolderChooserHost>("Chooser");
        registerPiece<MonthGUI>("Month");
        registerPiece<SearchGUI>("Search");
        registerPiece<SettingsGUI>("SettingsForm");
        registerPiece<CalendarFileOpener>("Files");
    });
}

void offerPiece(QQmlEngine &engine, const char *name, QObject *piece)
{
    engine.setProperty((QByteArray(kPieceProperty) + name).constData(), QVariant::fromValue(piece));
}

} // namespace

Composition::Composition(const AppFolders &folders, CalendarTables &tables) : m_folders(folders), m_tables(tables)
{
}

Composition::~Composition()
{
    // The window goes first: its bindings still read the pieces while it is torn down.
    m_engine.reset();
}

PopupStack *Composition::popupStack() const
{
    return m_popups->popupStack();
}

QQuickWindow *Composition::window() const
{
    return m_app ? m_app->window() : nullptr;
}

void Composition::activate(const QStringList &files)
{
    trace("a later start handed over:", files.join(QLatin1Char('|')));
    if (QQuickWindow *shown = window()) {
        if (shown->windowStates() & Qt::WindowMinimized)
            shown->setWindowStates(shown->windowStates() & ~Qt::WindowMinimized);
        shown->show();
        shown->raise();
        shown->requestActivate();
    }
    m_files->open(files);
}

std::unique_ptr<Composition> compose(const AppFolders &folders, CalendarTables &tables)
{
    std::unique_ptr<Composition> root(new Composition(folders, tables));
    Composition &c = *root;

    // Messages and popups first: every piece below may show one, the settings' load included.
    c.m_popups = new PopupService(&c);
    c.m_settings = std::make_unique<AppSettings>(
        folders.privateFolder, [popups = c.m_popups](const QString &msg) { popups->info_message(msg, true); });
    c.m_hostShell = std::make_unique<HostShell>(*c.m_popups);
    // The look, which the popups follow too, and the Help and About texts.
    c.m_theme = new Theme(*c.m_popups, &c);
    c.m_texts = new TextScreens(*c.m_popups, &c);
    c.m_menu = new NavMenu(&c);

    // The screens' controllers. The search screen keeps its term and results across screen
    // changes, for the whole run.
    c.m_monthgui = new MonthGUI(
        MonthServices{*c.m_popups, tables, *c.m_settings,
                      QDir(folders.dataFolder.isEmpty() ? QStringLiteral(".") : folders.dataFolder)
                          .filePath(QStringLiteral("fonts/Noto_Color_Emoji/NotoColorEmoji-Regular.ttf"))},
        &c);
    c.m_searchgui = new SearchGUI(*c.m_popups, tables, &c);
    c.m_settingsgui = new SettingsGUI(*c.m_popups, *c.m_settings, tables, &c);

    // The storage of the moment, which tests may replace.
    const auto storage = [&c] { return c.m_storage; };

    // The screens and the drawer, and the folder chooser above them.
    c.m_screens = new Navigation(Navigation::Services{*c.m_menu, *c.m_theme, *c.m_texts, *c.m_popups, *c.m_monthgui,
                                                      tables, *c.m_settings, storage},
                                 &c);
    c.m_chooser = new FolderChooserHost(&c);
    Navigation *screens = c.m_screens;
    QObject::connect(c.m_monthgui, &MonthGUI::moveRequested, screens, &Navigation::on_month_gesture);
    // Calendar files opened from outside: a file of the folder is shown, any other imported.
    c.m_files = new CalendarFileOpener(
        c.m_monthgui,
        CalendarFileOpener::Hooks{[settings = c.m_settings.get()] { return settings->calendarsfolder(); },
                                  [screens](const QDate &date) { screens->on_goto_date(date); }},
        &c);

    c.m_engine = std::make_unique<QQmlApplicationEngine>();
    c.m_engine->addImportPath(QStringLiteral("qrc:/"));

    // The window's keys: what is open on top takes them first.
    KeyRouter::Layers layers;
    layers.chooserOpen = [chooser = c.m_chooser] { return chooser->folderchooser_open(); };
    layers.dialogsOpen = [&c] { return !c.popupStack()->empty(); };
    layers.drawerOpen = [screens] { return screens->drawerOpen(); };
    layers.closeDrawer = [screens] { screens->setDrawerOpen(false); };
    layers.back = [&c](int key) { return c.m_app->catch_back_button(key); };
    layers.currentScreen = [screens] { return screens->currentScreen(); };
    layers.runMenuEntry = [screens](const QString &id) { screens->on_menu_item_from_keys(id); };
    c.m_keys = new KeyRouter(std::move(layers), &c);

    // The program's life.
    c.m_app = new Velmora(AppPieces{folders, tables, *c.m_settings, *c.m_engine, *c.m_popups, *c.m_hostShell,
                                    *c.m_theme, *c.m_texts, *screens, *c.m_chooser, *c.m_keys, *c.m_monthgui,
                                    *c.m_settingsgui, storage},
                          &c);
    Velmora &app = *c.m_app;

    // A new theme: the current day's mark takes its foreground colour, the system bars and the
    // Settings screen follow, and the texts' headers take its colour (a shown text at once,
    // the others when next shown).
    Theme *theme = c.m_theme;
    QObject::connect(theme, &Theme::styleChanged, c.m_monthgui, &MonthGUI::shade_current_day);
    QObject::connect(theme, &Theme::styleChanged, &app, [&app] {
        if (auto *androidWindow = app.findChild<AndroidWindow *>()) {
            androidWindow->set_system_bars_fg_color();
            androidWindow->set_system_bars_bg_color();
        }
    });
    QObject::connect(theme, &Theme::styleChanged, c.m_settingsgui, [theme, settingsgui = c.m_settingsgui] {
        settingsgui->setColortheme(theme->style());
        settingsgui->fix_widgets_for_theme(theme->style());
    });
    QObject::connect(theme, &Theme::styleChanged, c.m_texts, [texts = c.m_texts, screens] {
        texts->mark_texts_stale();
        texts->refill_shown(screens->currentScreen());
    });

    // The Search screen's found day and the Settings screen's choices.
    QObject::connect(c.m_searchgui, &SearchGUI::gotoDateRequested, screens, &Navigation::on_goto_date);
    SettingsGUI *settingsgui = c.m_settingsgui;
    QObject::connect(settingsgui, &SettingsGUI::themeChosen, screens, [screens, theme](const QString &name) {
        if (name != theme->style())
            screens->on_theme(QStringLiteral("theme"), false);
    });
    QObject::connect(settingsgui, &SettingsGUI::fontSizeChosen, &app, [&app](int size) { app.set_font_size(size); });
    QObject::connect(settingsgui, &SettingsGUI::maxbackupsChosen, &c, [&c](int count) {
        if (c.m_storage)
            c.m_storage->maxbackups = count;
    });
    QObject::connect(settingsgui, &SettingsGUI::editbubblesChosen, &app, &Velmora::setEditbubbles);
    QObject::connect(settingsgui, &SettingsGUI::showrepeatsChosen, c.m_monthgui, &MonthGUI::setShowRepeats);
    QObject::connect(settingsgui, &SettingsGUI::folderChangeWanted, &c, [&c] {
        if (c.m_storage)
            c.m_storage->run_with_calendars_folder(FolderOp::Load, true);
    });
    QObject::connect(&c, &Composition::calendarsFolderPicked, settingsgui, &SettingsGUI::setCalendarsfolder);

    // The calendars folder and files of this platform.
    c.setStorage(makeCalendarsStorage(*c.m_popups, *c.m_settings, tables,
                                      c.m_settings->integer(QStringLiteral("maxbackups")), &c));

    // What the layout reaches by name.
    registerPieceNames();
    offerPiece(*c.m_engine, "App", &app);
    offerPiece(*c.m_engine, "Theme", theme);
    offerPiece(*c.m_engine, "Texts", c.m_texts);
    offerPiece(*c.m_engine, "Screens", screens);
    offerPiece(*c.m_engine, "DrawerMenu", c.m_menu);
    offerPiece(*c.m_engine, "WindowKeys", c.m_keys);
    offerPiece(*c.m_engine, "Popups", c.popupStack());
    offerPiece(*c.m_engine, "Chooser", c.m_chooser);
    offerPiece(*c.m_engine, "Month", c.m_monthgui);
    offerPiece(*c.m_engine, "Search", c.m_searchgui);
    offerPiece(*c.m_engine, "SettingsForm", settingsgui);
    offerPiece(*c.m_engine, "Files", c.m_files);
    return root;
}

// ---------------------------------------------------------------- calendars folder and files

void Composition::setStorage(CalendarsStorage *storage)
{
    if (m_storage && m_storage != storage && m_storage->parent() == this)
        m_storage->deleteLater();
    m_storage = storage;
    if (!m_storage)
        return;
    connect(storage, &CalendarsStorage::calendarsLoaded, m_app, &Velmora::refill_month_widgets);
    // The search's index is made while the user reads the load's popup, not by the first search.
    connect(storage, &CalendarsStorage::calendarsLoaded, m_searchgui, &SearchGUI::prepare_index);
    connect(storage, &CalendarsStorage::folderChooserWanted, this, &Composition::showFolderChooser);
    // Files given at the start wait for the calendars they may go into.
    connect(storage, &CalendarsStorage::loadFinished, m_files, [files = m_files] { files->setReady(true); });
    connect(storage, &CalendarsStorage::calendarsFolderPicked, this, &Composition::calendarsFolderPicked);
    // Calendars changed by other programs wait while a dialog is open: it may show one of their events.
    const auto holdWhileDialogsOpen = [this, storage] { storage->setReloadHeld(!popupStack()->empty()); };
    connect(popupStack(), &PopupStack::countChanged, storage, holdWhileDialogsOpen);
    holdWhileDialogsOpen();
}

void Composition::showFolderChooser(FolderOp nextop)
{
    const QString defcalspath = m_app->defcalspath();
    const QString start = QFileInfo(defcalspath).isDir() ? defcalspath : QDir::homePath();
    QPointer<CalendarsStorage> storage(m_storage);
    FolderChooserHost *host = m_chooser;
    auto *chooser = new FolderChooser(
        start, m_settings->boolean(QStringLiteral("chooserShowHiddenFiles")),
        [storage, nextop](const QString &picked) {
            if (storage)
                storage->on_selection(picked, nextop);
        },
        [host] { host->close(); }, m_chooser);
    chooser->setLastUsedFolder(m_settings->calendarsfolder());
    m_chooser->open(chooser);
}

} // namespace velmora
