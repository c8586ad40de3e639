// The month screen's controller: fills the 42 day cells for the view date's month and decides
// what a tap or a long press on a day or an event does.
#pragma once

#include "calendar_storage/edate.h"
#include "calendar_storage/eventdata.h"
#include "colorize.h"
#include "daymodels.h"
#include "taprecognizer.h"
#include "viewdatemanager.h"
#include "wheelsteps.h"

#include <QFont>
#include <QHash>
#include <QObject>
#include <QVariantList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class AppSettings;
class OccurrenceIndex;
class PopupService;
struct CalendarTables;

// What the month screen uses of the program around it; the application hands in its own.
struct MonthServices {
    PopupService &popups;                 // messages and dialogs; also knows the theme
    CalendarTables &tables;               // the calendars and their events, which the dialogs change
    const AppSettings &settings;          // the category names
    QString emojiFontPath;                // the emoji font file that ships beside the program
};

class MonthGUI : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString monthLabel READ monthLabel NOTIFY monthLabelChanged)
    Q_PROPERTY(velmora::DayCellsModel *days READ days CONSTANT)
    // The cell of the view date's day: the one the arrow keys walk from and Enter taps.
    Q_PROPERTY(int focusIndex READ focusIndex NOTIFY focusIndexChanged)
    // The date the month screen shows, its day marked; the cells follow it.
    Q_PROPERTY(QDate viewDate READ viewDate NOTIFY viewDateChanged)
    // The years the month can show; the date picker keeps within them.
    Q_PROPERTY(int firstYear READ firstYear CONSTANT)
    Q_PROPERTY(int lastYear READ lastYear CONSTANT)

public:
    // Where taps lead: the event dialogs (tests put recorders here).
    struct DialogOpeners {
        std::function<void(const Edate &)> addEvent;                 // Add Event for a day
        std::function<void(const Edate &)> eventList;                // Event List of a busy day
        std::function<void(const Edate &, EventData &)> editEvent;   // Edit Event for one event
        // Edit Event for an occurrence shown on the day: the series' entry and the instance.
        std::function<void(const Edate &, EventData &, const OccurrenceRef &)> editOccurrence;
        std::function<void(const Edate &, const EventData &)> pasteEvent;  // Add Event titled Paste
        // True while an Add Event or Event List dialog is open.
        std::function<bool()> addOrListDialogOpen;
    };

    static inline const QString noEventToPasteMessage = QStringLiteral(
        "[b]No event to paste[/b]\n\nPlease copy or delete before paste by tapping an event.");

    // Empties the copied event, sets the view to today and makes the cells.
    // Fills nothing: the caller runs fill_days, and fill_events once calendars are loaded.
    // From then on the cells follow the view date.
    explicit MonthGUI(const MonthServices &services, QObject *parent = nullptr);
    ~MonthGUI() override;

    // The moves a gesture asks for; the application runs them as its menu does.
    enum class Move { Today, NextMonth, PriorMonth, NextYear, PriorYear };
    Q_ENUM(Move)
    // Asks the application for the move.
    void request_move(Move move, const QString &instance);
    [[nodiscard]] const MonthServices &services() const { return m_services; }
    [[nodiscard]] PopupService &popups() const { return m_services.popups; }
    [[nodiscard]] CalendarTables &tables() const { return m_services.tables; }
    // The single tap that waits to fire (a day number's or an event label's), or null.
    [[nodiscard]] QPointer<QTimer> pendingTap() const { return m_pendingTap; }
    // The event copied in the Edit Event dialog, for pasting on a day; absent until a copy.
    [[nodiscard]] std::optional<EventData> &copiedEvent() { return m_copiedEvent; }

    void fill_days();
    void fill_events();

    // The setting "Repeating events": false ("First date only") shows each event on the date
    // of its DTSTART only; true ("Every date") shows repeats, every day of a span and times in
    // the device's zone. A change refills the month.
    [[nodiscard]] bool showRepeats() const { return m_showRepeats; }
    void setShowRepeats(bool show);
    // The labels of the days first..last (of any month), in display order: what a cell and the
    // Event List of each day show.
    [[nodiscard]] std::vector<std::vector<DayEventsModel::Row>> rowsOfDays(QDate first, QDate last);
    // The device's time zone changed: times are placed anew.
    void deviceZoneChanged();
    void shade_current_day();
    void set_and_shade_day(int truedaynum);

    // Today's date: every rule of the month screen that needs it reads it here.
    [[nodiscard]] QDate today() const;
    // Puts today's own mark on its cell while its month shows (fill_days does, and a timer
    // moves it at midnight).
    void mark_today();

    // The calendar a new event starts in: the one an event was last added to in this run,
    // while it is loaded; else the only calendar; else none.
    [[nodiscard]] QString calendar_for_new_event() const;
    void set_last_used_calendar(const QString &calendar) { m_lastUsedCalendar = calendar; }

    [[nodiscard]] const ViewDateManager &viewdate() const { return m_viewdate; }
    [[nodiscard]] QDate viewDate() const { return m_viewdate.date(); }
    // Shows `date`; false, view unchanged, for an invalid date or one outside the years the
    // view can show.
    bool setViewDate(const QDate &date);
    // Runs a move on the view date; false, view unchanged, when it would leave those years.
    bool moveView(Move move);
    // A move of the drawer or a gesture: a move that would leave the years tells the user why.
    void on_month_move(Move move);
    // Shows the month of `value` with its day selected; a date it cannot show is named in a message.
    void on_goto_date(const QDate &value);
    [[nodiscard]] static int firstYear() { return ViewDateManager::firstYear; }
    [[nodiscard]] static int lastYear() { return ViewDateManager::lastYear; }
    // The date picker's month steps: [year, month], or an empty list when the step would leave the years.
    Q_INVOKABLE [[nodiscard]] static QVariantList stepped_month(int year, int month, int step);
    // The date picker's arrow keys: [year, month, day] `days` days on, or an empty list when
    // that leaves the years.
    Q_INVOKABLE [[nodiscard]] static QVariantList stepped_day(int year, int month, int day, int days);

    [[nodiscard]] QString monthLabel() const { return m_monthlabel; }
    [[nodiscard]] DayCellsModel *days() const { return m_daywidgets; }
    [[nodiscard]] const Colorize &colorize() const { return m_colorize; }
    // The cell that carries the current-day mark, or -1.
    [[nodiscard]] int prior_shaded_daynumlabel() const { return m_priorShaded; }
    [[nodiscard]] TapRecognizer &taps() { return m_taps; }
    DialogOpeners openers;

    // Presses and releases of a day number or its cell (the cell forwards its own).
    Q_INVOKABLE void day_pressed(int reldaynum);
    Q_INVOKABLE void day_released(int reldaynum);
    // The release of event label `row` in cell `reldaynum`.
    Q_INVOKABLE void event_released(int reldaynum, int row);
    // The release of a day's count of hidden labels ("+2"): opens the day's Event List.
    Q_INVOKABLE void more_released(int reldaynum);

    // How many labels show whole in an events area `areaHeight` high, whose rows are
    // `rowHeight` high, `spacing` apart, below a margin of `topMargin`. A cell asks only when its
    // size changes; a month move then counts its hidden labels by a subtraction (asking here on
    // every move made month moves with labels 1.3 times as slow).
    Q_INVOKABLE [[nodiscard]] static int whole_label_rows(double areaHeight, double rowHeight, double spacing,
                                                           double topMargin);
    // How many of a day's `labels` do not show whole in such an area.
    [[nodiscard]] static int hidden_label_count(int labels, double areaHeight, double rowHeight,
                                                double spacing, double topMargin);
    // The pixel size of event labels `labelWidth` wide in `font`: its own size where six
    // characters of a title and the ellipsis fit (a capital as wide as they come and five
    // small letters of average width), else the largest size at which they do, never below 8.
    Q_INVOKABLE [[nodiscard]] static int event_label_pixel_size(double labelWidth, const QFont &font);

    // A key pressed while the grid has the focus: the arrows walk the days (past the first or
    // last day into the month beside), Enter and Space tap the day, Ctrl+V pastes on it as a
    // long press does. True when the key was used.
    Q_INVOKABLE bool on_grid_key(int key, int modifiers);
    // Moves the view date `days` days, showing another month when it leaves this one; false
    // when that would leave the years the view can show.
    bool walk_days(int days);
    // A wheel turn over the grid (angle delta, 120 a notch, positive away from the user): one
    // month back per full notch away, forward per notch towards. Not while the pointer is over
    // a day whose events scroll: the wheel is theirs. True when the wheel was taken.
    Q_INVOKABLE bool on_grid_wheel(int angleDelta, bool overScrollingEvents);
    [[nodiscard]] int focusIndex() const { return m_priorShaded; }

    // What the recognised gestures do.
    void on_day_single_tap(int reldaynum);
    void on_day_longpress(int reldaynum);
    void on_event_single_tap(const Edate &edate, const QString &calendar, const QString &uid,
                             const std::optional<OccurrenceRef> &occurrence = std::nullopt);

    // While a load or save shows its busy popup, taps, keys and the wheel do nothing.
    [[nodiscard]] bool inputBlocked() const;

    // Label text of an event: its summary with the line feeds taken out.
    [[nodiscard]] static QString eventLabelText(const QString &summary);

signals:
    void monthLabelChanged();
    void moveRequested(velmora::MonthGUI::Move move, const QString &instance);
    void focusIndexChanged();
    void viewDateChanged();

private:
    // The cells after a change of the view date: the month's days and events when another
    // month shows, else the mark moved (and the events refilled if the tables changed since).
    void followViewDate();
    void setMonthLabel(const QString &text);
    [[nodiscard]] Edate edateOfDay(int truedaynum) const;

    MonthServices m_services;
    QPointer<QTimer> m_pendingTap;
    std::optional<EventData> m_copiedEvent;
    ViewDateManager m_viewdate;
    QString m_monthlabel;
    DayCellsModel *m_daywidgets;
    Colorize m_colorize;
    int m_priorShaded = -1;
    int m_filledMonth = 0;  // year * 12 + month of the last fill_days
    quint64 m_filledRevision = 0; // the tables' eventsRevision at the last fill_events
    QString m_lastUsedCalendar;
    QTimer *m_midnight;     // moves today's mark when the date changes
    bool m_showRepeats = false;
    std::unique_ptr<OccurrenceIndex> m_occurrences; // made when first needed
    // What an occurrence's label shows apart from its time, by the VEVENT whose texts it shows,
    // made once until the tables change: a month shows a series many times. bench_month's
    // month_move_repeats_vs_empty: 1.58-1.86 over six runs with it, 1.99-2.26 over three without
    // (the fills alone 6.7-8.0 ms a move against 11.2-12.5 ms).
    struct OccurrenceLabel {
        QString uid;
        QString text;
        bool plainText = true;
        QColor barColor;
        Edate recordDay;
        bool repeats = false;
    };
    QHash<const void *, OccurrenceLabel> m_occurrenceLabels;
    [[nodiscard]] const OccurrenceLabel &occurrenceLabel(const EventData &record, const ics::Component *texts);
    quint64 m_occurrenceLabelsRevision = 0;
    QTimer *m_prepareNeighbours; // once idle after a fill: the months beside are expanded
    TapRecognizer m_taps;
    WheelSteps m_wheel;
};

} // namespace velmora
