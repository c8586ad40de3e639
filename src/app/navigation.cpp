/*
 * Turns drawer taps, shortcuts and month gestures into changes of screen, month, theme or
 * calendars. on_menu_item finds the id in the menuEntries table and calls its handler, which acts
 * and calls manage_menu_post_click; that toggles the drawer at once and moves the mark in a queued
 * call. The screen shown and the entry marked are separate state, m_currentScreen and
 * m_menuPriorSelect, so the mark follows one event-loop turn after the screen.
 */
#include "navigation.h"

#include "app/navmenu.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "dialogs/popupservice.h"
#include "dialogs/storagepresenter.h"
#include "dialogs/textscreens.h"
#include "dialogs/theme.h"
#include "settings/settings.h"

#include <QScopedValueRollback>
#include <optional>

namespace velmora {

// The order here is the order of the drawer's rows and, filtered by group, of screenIds: month,
// search, settings, help, about. Moving a SwitchScreen entry therefore means moving its page in
// the screen manager as well.
const std::vector<MenuEntry> &menuEntries()
{
    using G = MenuEntry::Group;
    using N = Navigation;
    using M = MonthGUI::Move;
    static const std::vector<MenuEntry> entries = {
        {"month", "Month", G::SwitchScreen, 0xe916, [](N &n, const QString &id) { n.on_menu_switch_screen(id); }},  // date_range
        {"search", "Search", G::SwitchScreen, 0xe8b6, [](N &n, const QString &id) { n.on_menu_switch_screen(id); }},  // search
        {"goto", "Go To Date", G::OpenMonth, 0xe878, [](N &n, const QString &id) { n.on_menu_goto(id); }},  // event
        {"save", "Save Calendars", G::Neutral, 0xe161, [](N &n, const QString &id) { n.on_menu_save(id); }},  // save
        {"new", "New Calendar", G::Neutral, 0xe89c, [](N &n, const QString &id) { n.on_menu_new(id); }},  // note_add
        {"theme", "Toggle Theme", G::Neutral, 0xe3ab, [](N &n, const QString &id) { n.on_theme(id, true); }},  // brightness_6
        {"settings", "Settings", G::SwitchScreen, 0xe8b8, [](N &n, const QString &id) { n.on_menu_switch_screen(id); }},  // settings
        {"help", "Help", G::SwitchScreen, 0xe887, [](N &n, const QString &id) { n.on_menu_help(id); }},  // help
        {"about", "About", G::SwitchScreen, 0xe88e, [](N &n, const QString &id) { n.on_menu_about(id); }},  // info
        {"today", "Today", G::OpenMonth, 0xe8df, [](N &n, const QString &id) { n.move_month(M::Today, id); }},  // today
        {"nextmo", "Next Month", G::OpenMonth, 0xe409, [](N &n, const QString &id) { n.move_month(M::NextMonth, id); }},  // navigate_next
        {"priormo", "Prior Month", G::OpenMonth, 0xe408, [](N &n, const QString &id) { n.move_month(M::PriorMonth, id); }},  // navigate_before
        {"nextyr", "Next Year", G::OpenMonth, 0xe044, [](N &n, const QString &id) { n.move_month(M::NextYear, id); }},  // skip_next
        {"prioryr", "Prior Year", G::OpenMonth, 0xe045, [](N &n, const QString &id) { n.move_month(M::PriorYear, id); }},  // skip_previous
    };
    return entries;
}

namespace {
// No group means all entries. The result keeps the table's order.
QStringList menuIds(std::optional<MenuEntry::Group> group)
{
    QStringList ids;
    for (const MenuEntry &e : menuEntries())
        if (!group || e.group == *group)
            ids << QString::fromLatin1(e.id);
    return ids;
}
} // namespace

// Services holds references, so the objects behind them must outlive this one.
Navigation::Navigation(Services services, QObject *parent) : QObject(parent), m_services(std::move(services))
{
}

void Navigation::post(std::function<void()> fn)
{
    // Queued even within the same thread, so fn runs after the current handler has returned to the
    // event loop. With this as the context object, a call still pending when the navigation is
    // destroyed is dropped.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

const QStringList &Navigation::menuAllItems()
{
    static const QStringList items = menuIds(std::nullopt);
    return items;
}

const QStringList &Navigation::menuSwitchScreenItems()
{
    static const QStringList items = menuIds(MenuEntry::Group::SwitchScreen);
    return items;
}

const QStringList &Navigation::menuOpenMonthItems()
{
    static const QStringList items = menuIds(MenuEntry::Group::OpenMonth);
    return items;
}

const QStringList &Navigation::menuNeutralItems()
{
    static const QStringList items = menuIds(MenuEntry::Group::Neutral);
    return items;
}

void Navigation::setDrawerOpen(bool open)
{
    // An unchanged value emits nothing, so a binding that writes the same state back does not set
    // off another round.
    if (m_drawerOpen == open)
        return;
    m_drawerOpen = open;
    emit drawerOpenChanged();
}

void Navigation::toggle_menu()
{
    setDrawerOpen(!m_drawerOpen);
}

void Navigation::switch_to_screen(const QString &switchto)
{
    if (m_currentScreen == switchto)
        return;
    m_currentScreen = switchto;
    emit currentScreenChanged();
}

void Navigation::mark_month_entry()
{
    // Recolours directly instead of posting, so the mark is in place when this returns.
    m_menuPriorSelect = QStringLiteral("month");
    const Theme &theme = m_services.theme;
    m_services.menu.recolor(theme.manual_theme_color_fg(), theme.manual_theme_color_bg(), m_menuPriorSelect,
                            theme.manual_theme_color_sel());
}

void Navigation::manage_menu_post_click(const QString &clicked, bool toggle)
{
    // m_menuFromKeys is read here and not in the posted step, because on_menu_item_from_keys has
    // restored it by the time that step runs.
    if (toggle && !m_menuFromKeys)
        toggle_menu();
    // After the drawer has changed state.
    post([this, clicked] {
        // An id in no group leaves this empty, and recolor then marks no entry. For example,
        // "nextmo" is in OpenMonth and marks "month", while "save" is neutral and marks whatever
        // m_menuPriorSelect holds.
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
        const Theme &theme = m_services.theme;
        m_services.menu.recolor(theme.manual_theme_color_fg(), theme.manual_theme_color_bg(), marked,
                                theme.manual_theme_color_sel());
    });
}

void Navigation::on_menu_item(const QString &id)
{
    trace("menu", id);
    // A load or save runs: the tables are its own until its busy popup is closed.
    if (m_services.popups.busy()) {
        trace("menu action skipped while busy:", id);
        return;
    }
    for (const MenuEntry &e : menuEntries()) {
        if (id == QLatin1String(e.id)) {
            e.handler(*this, id);
            return;
        }
    }
    // Reached only by an id missing from the table: the drawer still toggles, but nothing else
    // runs.
    manage_menu_post_click(id, true);
}

void Navigation::on_menu_item_from_keys(const QString &id)
{
    // A shortcut runs a drawer entry with the drawer closed, and leaves it closed.
    const QScopedValueRollback fromKeys(m_menuFromKeys, true);
    on_menu_item(id);
}

void Navigation::on_menu_switch_screen(const QString &id)
{
    // Compares with the marked entry, not with m_currentScreen. A repeated tap skips the switch
    // but still toggles the drawer and emits screenEntered.
    if (id == m_menuPriorSelect)
        trace("skip");
    else
        switch_to_screen(id);
    manage_menu_post_click(id, true);
    emit screenEntered(id);
}

void Navigation::on_menu_help(const QString &id)
{
    show_text_screen(id, QStringLiteral("help"));
}

void Navigation::on_menu_about(const QString &id)
{
    show_text_screen(id, QStringLiteral("about"));
}

// Help and About: the text is filled before its screen shows, unless it shows already.
void Navigation::show_text_screen(const QString &id, const QString &screen)
{
    // A repeated tap on the marked entry does not fill the text again.
    if (id != m_menuPriorSelect) {
        m_services.texts.fill_before_showing(screen);
        switch_to_screen(screen);
    }
    manage_menu_post_click(id, true);
    emit screenEntered(screen);
}

void Navigation::on_theme(const QString &instance, bool toggle)
{
    // The screens, the system bars and the Settings screen's field follow the theme (see compose()).
    m_services.theme.toggle();
    // The posted recolour reads the theme's colours when it runs, after the toggle above, so the
    // drawer gets the new ones.
    manage_menu_post_click(instance, toggle);
}

// ---------------------------------------------------------------- calendars

void Navigation::on_menu_save(const QString &instance)
{
    // The save is posted, so the drawer changes state below before the storage starts work. It is
    // queued ahead of the recolour and runs first.
    if (!anyCalendarDirty(m_services.tables.dirty))
        m_services.popups.info_message(QStringLiteral("No changed calendars to save"), true);
    else
        post([this] {
            // The storage is asked for when the step runs, not at the tap, and a null one means no
            // save.
            if (CalendarsStorage *storage = m_services.storage())
                storage->run_with_calendars_folder(FolderOp::BackupAndSave);
        });
    manage_menu_post_click(instance, true);
}

void Navigation::on_menu_new(const QString &instance)
{
    auto *body = new DialogBody(
        DialogBody::NewCalendarDialog,
        QStringLiteral("[b]Enter new calendar name[/b]\n\nBelow, please enter the name of the new calendar you wish to "
                       "add, with or without the \".ics\" extension of its filename.\n\nAdd events to your new calendar "
                       "normally by selecting it in the event dialog, and use the main menu's Save to create the new "
                       "calendar's \".ics\" file."));
    // Both handlers capture this, so the navigation must still exist when a button of the dialog
    // is tapped.
    body->setHandler(QStringLiteral("oncancel"), [this](DialogBody *b) { m_services.popups.dismiss_popup(b); });
    body->setHandler(QStringLiteral("onadd"), [this](DialogBody *b) { add_calendar(b); });
    m_services.popups.postPopup(QStringLiteral("New Calendar"), body);
    manage_menu_post_click(instance, true);
}

// The typed name is copied before the dismissal, and the dialog is not touched after it. Keep that
// order: the body need not outlast its popup.
void Navigation::add_calendar(DialogBody *dialog)
{
    // Only the tap that really closed the dialog adds: a doubled tap adds nothing twice.
    const QString typed = dialog ? dialog->inputText() : QString();
    if (!m_services.popups.dismiss_popup(dialog))
        return;
    CalendarsStorage *storage = m_services.storage();
    if (!storage)
        return;
    // The outcome goes to the presenter whether or not the calendar was added, so a refused name
    // is reported in the same way. Without a storage, the dialog has closed and no message
    // follows.
    const auto outcome = storage->add_calendar(typed, m_services.settings.calendarsfolder());
    m_services.popups.info_message(StoragePresenter::addCalendarMessage(outcome), true);
}

// ---------------------------------------------------------------- month moves and the date jump

void Navigation::move_month(MonthGUI::Move move, const QString &instance)
{
    // The month moves before the screen switches, so coming from another screen the Month screen
    // appears with the new month already set.
    m_services.monthgui.on_month_move(move);
    switch_to_screen(QStringLiteral("month"));
    // From the drawer, the drawer stays open for the next tap.
    manage_menu_post_click(instance, false);
}

void Navigation::on_month_gesture(MonthGUI::Move move, const QString &instance)
{
    // Gestures do not pass through on_menu_item, so the busy check is repeated here.
    if (m_services.popups.busy())
        return;
    move_month(move, instance);
}

void Navigation::on_menu_goto(const QString &instance)
{
    Q_UNUSED(instance);
    // "goto" is in the OpenMonth group and would put the mark on Month before a date is chosen.
    // Passing the neutral "new" below leaves the mark alone, so a cancelled picker changes neither
    // screen nor mark.
    const QDate view = m_services.monthgui.viewDate();
    // Re-marked as the neutral entries are: the drawer closes and the mark stays where it is.
    manage_menu_post_click(QStringLiteral("new"), true);
    emit gotoDatePickerRequested(view.year(), view.month(), view.day());
}

void Navigation::on_goto_date(const QDate &value)
{
    m_services.monthgui.on_goto_date(value);
    switch_to_screen(QStringLiteral("month"));
    // Now "goto" is passed, which marks Month. No toggle: on_menu_goto has already closed the
    // drawer, and a second toggle would open it again.
    manage_menu_post_click(QStringLiteral("goto"), false);
}

void Navigation::on_goto_picked(int year, int month, int day)
{
    on_goto_date(QDate(year, month, day));
}

} // namespace velmora
