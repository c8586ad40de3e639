// The screens and the navigation drawer: which screen shows, whether the drawer is open, which
// entry carries the mark, and what each drawer entry does. The layout binds to it as Screens.
#pragma once

#include "month_screen/monthgui.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace velmora {

class AppSettings;
class CalendarsStorage;
struct CalendarTables;
class DialogBody;
class NavMenu;
class PopupService;
class TextScreens;
class Theme;

class Navigation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentScreen READ currentScreen NOTIFY currentScreenChanged)
    // The screens in the order of the screen manager's pages.
    Q_PROPERTY(QStringList screenIds READ menuSwitchScreenItems CONSTANT)
    Q_PROPERTY(bool drawerOpen READ drawerOpen WRITE setDrawerOpen NOTIFY drawerOpenChanged)

public:
    // What the drawer's entries act on; the composition root hands in its own.
    struct Services {
        NavMenu &menu;
        Theme &theme;
        TextScreens &texts;
        PopupService &popups;
        MonthGUI &monthgui;
        CalendarTables &tables;
        AppSettings &settings;
        // The storage of the moment (tests replace it).
        std::function<CalendarsStorage *()> storage;
    };

    explicit Navigation(Services services, QObject *parent = nullptr);

    [[nodiscard]] QString currentScreen() const { return m_currentScreen; }
    [[nodiscard]] bool drawerOpen() const { return m_drawerOpen; }
    void setDrawerOpen(bool open);
    [[nodiscard]] QString menuPriorSelect() const { return m_menuPriorSelect; }
    [[nodiscard]] static const QStringList &menuAllItems();
    [[nodiscard]] static const QStringList &menuSwitchScreenItems();
    [[nodiscard]] static const QStringList &menuOpenMonthItems();
    [[nodiscard]] static const QStringList &menuNeutralItems();

    Q_INVOKABLE void toggle_menu();
    void switch_to_screen(const QString &switchto);
    // Closes or opens the drawer and, at the next turn, marks the entry of the screen shown.
    void manage_menu_post_click(const QString &clicked, bool toggle = true);
    // The Month entry carries the mark, in the current theme's colours (at the start).
    void mark_month_entry();

    // A tap on a drawer entry; dispatches to its handler. Nothing runs while a load or save runs.
    Q_INVOKABLE void on_menu_item(const QString &id);
    // The same for a shortcut key: the drawer stays closed.
    void on_menu_item_from_keys(const QString &id);

    void on_menu_switch_screen(const QString &id);
    void on_menu_help(const QString &id);
    void on_menu_about(const QString &id);
    void on_menu_save(const QString &instance = QStringLiteral("save"));
    void on_menu_new(const QString &instance = QStringLiteral("new"));
    void add_calendar(DialogBody *dialog);
    void on_theme(const QString &instance = QStringLiteral("theme"), bool toggle = true);
    // Moves the month shown and shows the Month screen; from the drawer, the drawer stays open.
    void move_month(MonthGUI::Move move, const QString &instance);
    // A month-screen gesture: the move, unless a load or save runs.
    void on_month_gesture(MonthGUI::Move move, const QString &instance);
    // Opens the date picker on the view date (gotoDatePickerRequested).
    void on_menu_goto(const QString &instance = QStringLiteral("goto"));
    // Shows the month of `value` with its day selected; the Search screen calls it too.
    void on_goto_date(const QDate &value);
    // The date picker's confirm action.
    Q_INVOKABLE void on_goto_picked(int year, int month, int day);

signals:
    void currentScreenChanged();
    void drawerOpenChanged();
    // A screen's menu entry ran, from the drawer or a key, whether or not the screen showed
    // already: its first control takes the focus.
    void screenEntered(const QString &screen);
    // Open the date picker on this date.
    void gotoDatePickerRequested(int year, int month, int day);

private:
    void show_text_screen(const QString &id, const QString &screen);
    void post(std::function<void()> fn);

    Services m_services;
    QString m_currentScreen = QStringLiteral("month");
    bool m_drawerOpen = false;
    // A shortcut runs a drawer entry with the drawer closed, and leaves it closed.
    bool m_menuFromKeys = false;
    QString m_menuPriorSelect = QStringLiteral("month");
};

} // namespace velmora
