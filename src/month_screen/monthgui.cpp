/*
 * Keeps the month grid in step with one view date and turns taps, keys and wheel turns into date
 * moves and dialogs. setViewDate and moveView emit viewDateChanged, on which followViewDate
 * refills the cells if another month shows, or else updates the shading. rowsOfDays builds the
 * cells' rows from the events table and, with repeats shown, from the occurrence index as well.
 * Presses and releases go to the tap recogniser, whose handlers may run later; they therefore
 * check again whether input is blocked, and an event is looked up afresh before its dialog opens.
 */
#include "monthgui.h"

#include "calendar_storage/occurrenceindex.h"
#include "calendar_storage/tables.h"
#include "common/clock.h"
#include "common/common.h"
#include "dialogs/markup.h"
#include "dialogs/popupservice.h"
#include "settings/settings.h"
#include "month_screen/eventdialogs.h"

#include <QDateTime>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace velmora {

namespace {

// Indexed by month minus one. The names stay English whatever the locale.
const char *const monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

// The emoji font ships beside the program; event titles may use the name "NotoColorEmoji".
void registerEmojiFont(const QString &path)
{
    static bool done = false;
    if (done)
        return;
    // Set before the attempt, so a font that fails to load is not tried again by a later MonthGUI
    // in the same process.
    done = true;
    const int id = QFontDatabase::addApplicationFont(path);
    // A failed load gives the id -1, for which the list of families is empty.
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        trace("emoji font not registered:", path);
        return;
    }
    if (families.constFirst() != QLatin1String("NotoColorEmoji"))
        QFont::insertSubstitution(QStringLiteral("NotoColorEmoji"), families.constFirst());
}

} // namespace

MonthGUI::MonthGUI(const MonthServices &services, QObject *parent)
    : QObject(parent),
      m_services(services),
      m_daywidgets(new DayCellsModel(this)),
      m_colorize(services.settings),
      // Kept with the cells, apart from this object's own timers, which are the waiting taps.
      m_midnight(new QTimer(m_daywidgets)),
      m_prepareNeighbours(new QTimer(m_daywidgets)),
      m_taps(m_pendingTap, this)
{
    m_midnight->setSingleShot(true);
    m_showRepeats = m_services.settings.boolean(QStringLiteral("showrepeats"));
    // Once the refill's frame is drawn and the user pauses: the months a move goes to next are
    // then ready. A zero timer would fire before that frame (the window asks for it a few
    // milliseconds later) and hold it up by a month's expansion; quick moves restart the wait.
    m_prepareNeighbours->setSingleShot(true);
    m_prepareNeighbours->setInterval(50);
    // The view date is read when the timer fires, so the neighbours are those of the month then
    // showing. The index is tested again because setShowRepeats may have dropped it during the
    // wait.
    connect(m_prepareNeighbours, &QTimer::timeout, this, [this] {
        if (m_showRepeats && m_occurrences) {
            const QDate first(m_viewdate.year(), m_viewdate.month(), 1);
            m_occurrences->prepareNeighbours(first, first.addMonths(1).addDays(-1));
        }
    });
    connect(m_midnight, &QTimer::timeout, this, &MonthGUI::mark_today);
    // Sets the date without emitting viewDateChanged, so the constructor itself fills no cells.
    m_viewdate.settoday();
    connect(this, &MonthGUI::viewDateChanged, this, &MonthGUI::followViewDate);
    registerEmojiFont(m_services.emojiFontPath);
    // Taps open the event dialogs.
    installEventDialogs(this);
    // A load or save changes the tables under any dialog a waiting tap would open.
    connect(&m_services.popups, &PopupService::busyStarted, this, [this] {
        if (m_taps.cancelPending())
            trace("waiting tap dropped: a load or save started");
    });
    // Shown until the first fill_days.
    m_monthlabel = QStringLiteral("[i]No calendars[/i]");
}

MonthGUI::~MonthGUI() = default;

void MonthGUI::setMonthLabel(const QString &text)
{
    if (text == m_monthlabel)
        return;
    m_monthlabel = text;
    emit monthLabelChanged();
}

Edate MonthGUI::edateOfDay(int truedaynum) const
{
    // Edate takes month, day, year in that order, unlike QDate.
    return Edate(m_viewdate.month(), truedaynum, m_viewdate.year());
}

QString MonthGUI::eventLabelText(const QString &summary)
{
    QString text = summary;
    // The line break is taken out with nothing in its place: "a\nb" becomes "ab".
    text.remove(QLatin1Char('\n'));
    return text;
}

// ---------------------------------------------------------------- fills

void MonthGUI::fill_days()
{
    // A waiting tap was aimed at a day of the month that showed when it was made: once another
    // month shows, it would open a dialog for a day the user never tapped.
    const int shownMonth = m_viewdate.year() * 12 + m_viewdate.month();
    // Year times 12 plus month gives neighbouring months neighbouring numbers, also across a
    // year's end: December 2024 is 24300 and January 2025 is 24301. A refill of the same month
    // leaves a waiting tap alone.
    if (shownMonth != m_filledMonth) {
        m_taps.cancelPending();
        m_filledMonth = shownMonth;
    }
    setMonthLabel(QStringLiteral("[i]%1 %2[/i]")
                      .arg(QString::fromLatin1(monthNames[m_viewdate.month() - 1]), QString::number(m_viewdate.year())));
    m_daywidgets->setDayNumbers(m_viewdate.layout());
    shade_current_day();
    mark_today();
}

QDate MonthGUI::today() const
{
    return localToday();
}

void MonthGUI::mark_today()
{
    const QDate now = today();
    const bool shown = now.year() == m_viewdate.year() && now.month() == m_viewdate.month();
    // An index of -1 stands for no cell, as today lies outside the month that shows.
    m_daywidgets->setToday(shown ? m_viewdate.day_to_index(now.day()) : -1);
    // Once more a second after the coming midnight (at most a day away, should the clock jump).
    const qint64 untilMidnight = localNow().msecsTo(now.addDays(1).startOfDay()) + 1000;
    // At 23:59:30 the wait is 30000 + 1000 = 31000 ms. The lower bound covers a clock that moved
    // on between the two readings, the upper one also keeps the value within an int. Since the
    // timer is single-shot, this start is what makes the mark follow the next day as well.
    m_midnight->start(int(std::clamp<qint64>(untilMidnight, 1000, 24 * 3600 * 1000)));
}

// The last used calendar wins while it still exists, then a sole calendar. With two calendars and
// no last used one the result is empty, and the caller has to settle the choice.
QString MonthGUI::calendar_for_new_event() const
{
    const CalendarsTable &calendars = m_services.tables.calendars;
    if (!m_lastUsedCalendar.isEmpty() && calendars.contains(m_lastUsedCalendar))
        return m_lastUsedCalendar;
    return calendars.size() == 1 ? calendars.keys().constFirst() : QString();
}

// Rows have a gap between them but none after the last, so one spacing is added to the room before
// dividing. An area of 100 with rows of 18, a spacing of 2 and no margin gives 102.5 / 20, so 5
// rows, which take 98. A row height of zero or less means no limit, so that nothing counts as
// hidden.
int MonthGUI::whole_label_rows(double areaHeight, double rowHeight, double spacing, double topMargin)
{
    if (rowHeight <= 0)
        return std::numeric_limits<int>::max();
    // Half a pixel of rounding still counts as whole.
    const double room = areaHeight - topMargin + spacing + 0.5;
    return room <= 0 ? 0 : int(std::floor(room / (rowHeight + spacing)));
}

int MonthGUI::hidden_label_count(int labels, double areaHeight, double rowHeight, double spacing, double topMargin)
{
    if (labels <= 0)
        return 0;
    // Eight labels where five fit leave 3 hidden. Without a limit the difference is negative and
    // becomes 0.
    return std::max(0, labels - whole_label_rows(areaHeight, rowHeight, spacing, topMargin));
}

// Finds the largest size, from the font's own downwards, at which a W, five letters of average
// width and an ellipsis fit the label. The font must have its size in pixels: one set in points
// reports -1, which would be returned as it is.
int MonthGUI::event_label_pixel_size(double labelWidth, const QFont &font)
{
    constexpr int smallest = 8;
    const int base = font.pixelSize();
    // Measured at each size: small sizes are hinted wider than the large ones scaled down.
    for (int size = base; size > smallest; --size) {
        QFont sized = font;
        sized.setPixelSize(size);
        const QFontMetricsF metrics(sized);
        const double six = metrics.horizontalAdvance(QLatin1Char('W')) +
            5 * metrics.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyz")) / 26 +
            metrics.horizontalAdvance(QChar(0x2026));
        if (six <= labelWidth)
            return size;
    }
    // Size 8 is returned unmeasured, so the text may still be too wide there. A font that starts
    // smaller keeps its size: 6 stays 6.
    return std::min(base, smallest);
}

void MonthGUI::shade_current_day()
{
    // The old mark goes before the new one is set; the other way round, a repeated call for the
    // same cell would leave it unmarked.
    if (m_priorShaded >= 0)
        m_daywidgets->setMarked(m_priorShaded, false);
    const int index = m_viewdate.day_to_index(m_viewdate.day());
    m_daywidgets->setMarked(index, true, m_services.popups.palette()->foreground());
    if (m_priorShaded != index) {
        m_priorShaded = index;
        emit focusIndexChanged();
    }
}

void MonthGUI::set_and_shade_day(int truedaynum)
{
    const QDate day(m_viewdate.year(), m_viewdate.month(), truedaynum);
    // When the date really changes, followViewDate does the shading through viewDateChanged. The
    // direct call serves the two cases without a signal: the day is already the view date, or the
    // date was refused.
    if (day == m_viewdate.date() || !setViewDate(day))
        shade_current_day();
}

// Returns whether the date was accepted, not whether it changed: setting the date already showing
// gives true and emits nothing.
bool MonthGUI::setViewDate(const QDate &date)
{
    const QDate before = m_viewdate.date();
    if (!m_viewdate.setDate(date))
        return false;
    if (m_viewdate.date() != before)
        emit viewDateChanged();
    return true;
}

bool MonthGUI::moveView(Move move)
{
    const QDate before = m_viewdate.date();
    bool moved = true;
    switch (move) {
    case Move::Today: m_viewdate.settoday(); break;
    case Move::NextMonth: moved = m_viewdate.setnextmonth(); break;
    case Move::PriorMonth: moved = m_viewdate.setprevmonth(); break;
    case Move::NextYear: moved = m_viewdate.setnextyear(); break;
    case Move::PriorYear: moved = m_viewdate.setprevyear(); break;
    }
    // The signal depends on the date itself, not on `moved`: a jump to today while today is the
    // view date succeeds without one.
    if (m_viewdate.date() != before)
        emit viewDateChanged();
    return moved;
}

void MonthGUI::followViewDate()
{
    // fill_days already shades the day, and it records the filled month that this test compares
    // with.
    if (m_viewdate.year() * 12 + m_viewdate.month() != m_filledMonth) {
        fill_days();
        fill_events();
        return;
    }
    // The month is the same, but the rows are older than the table, so they are built again.
    if (m_services.tables.eventsRevision != m_filledRevision)
        fill_events();
    shade_current_day();
}

void MonthGUI::fill_events()
{
    m_filledRevision = m_services.tables.eventsRevision;
    const ViewDateManager::Layout &layout = m_viewdate.layout();
    const QDate first(m_viewdate.year(), m_viewdate.month(), 1);
    // The day before the first of the next month is this month's last, whatever its length: for
    // February 2024 that is 1 March less one day, the 29th.
    std::vector<std::vector<DayEventsModel::Row>> days = rowsOfDays(first, first.addMonths(1).addDays(-1));
    for (int pos = 0; pos < NUM_GUI_CELLS; ++pos) {
        // A 0 in the layout marks a cell outside the month, which gets an empty list so that no
        // rows of the former month stay. Day 1 is found at days[0]. The rows are moved out, which
        // relies on a day standing in just one cell.
        const int day = layout[size_t(pos)];
        m_daywidgets->events(pos)->setRows(day != 0 ? std::move(days[size_t(day - 1)]) : std::vector<DayEventsModel::Row>{});
    }
    if (m_showRepeats)
        m_prepareNeighbours->start();
}

void MonthGUI::setShowRepeats(bool show)
{
    if (show == m_showRepeats)
        return;
    m_showRepeats = show;
    if (!show) { // nothing of these is needed until the setting is on again
        m_occurrences.reset();
        m_occurrenceLabels.clear();
    }
    // After switching on, this call also creates the index, through rowsOfDays.
    fill_events();
}

void MonthGUI::deviceZoneChanged()
{
    deviceTimeZoneChanged();
    // Cached occurrences were placed on days by the old zone, so they must go before the refill
    // asks for them.
    if (m_occurrences)
        m_occurrences->clearCache();
    fill_events();
}

// Labels are kept by the address of the override or master component, or of the record if there is
// none, so the occurrences of a series share one. The returned reference holds until the next
// insertion, which may move the entries; the caller copies what it needs before asking for another
// label.
const MonthGUI::OccurrenceLabel &MonthGUI::occurrenceLabel(const EventData &record, const ics::Component *texts)
{
    const void *key = texts ? static_cast<const void *>(texts) : static_cast<const void *>(&record);
    auto known = m_occurrenceLabels.find(key);
    if (known != m_occurrenceLabels.end())
        return *known;
    QString summary = record.summary;
    QString category = record.category;
    if (texts && texts != record.veventobj) {
        // An override: its own texts where it has them.
        if (const auto text = texts->property("SUMMARY")) {
            const QByteArray value = text->rawValue();
            EventText decoded;
            decoded.setIcsValue(value, EventText::Decoding::Display, false);
            summary = decoded.text();
        }
        if (texts->hasProperty("CATEGORIES"))
            category = texts->text("CATEGORIES");
    }
    OccurrenceLabel label;
    label.uid = record.uid;
    label.text = eventLabelText(summary);
    // A text that the markup conversion leaves unchanged contains no markup.
    label.plainText = bracketMarkupToPlainText(label.text) == label.text;
    label.barColor = m_colorize.pick_border_color(record.calendar, category);
    if (record.veventobj) {
        const ics::Component &master = *record.veventobj;
        label.repeats = master.hasProperty("RRULE") || master.hasProperty("RDATE");
        // The day on which the series begins, under which on_event_single_tap finds the record.
        // For a tap on 15 March in a series begun on 1 March, that is 1 March.
        if (const auto dtstart = master.property("DTSTART"))
            if (const auto written = parseWrittenTime(*dtstart))
                label.recordDay = Edate::from_datetime(written->date);
    }
    return *m_occurrenceLabels.insert(key, std::move(label));
}

// Returns one list per day, with `first` at index 0, and none if `last` lies before it. The same
// day given twice yields a single list, as on_day_single_tap uses it.
std::vector<std::vector<DayEventsModel::Row>> MonthGUI::rowsOfDays(QDate first, QDate last)
{
    const EventsTable &events = m_services.tables.events;
    std::vector<std::vector<DayEventsModel::Row>> days(size_t(std::max<qint64>(first.daysTo(last) + 1, 0)));
    const auto labelRow = [this](const EventData &event, QString text, const QString &category) {
        text = eventLabelText(text);
        const bool plain = bracketMarkupToPlainText(text) == text;
        // No occurrence reference: a tap on such a row looks the event up under the day it shows
        // on.
        return DayEventsModel::Row{event.uid, event.calendar, std::move(text), plain,
                                   m_colorize.pick_border_color(event.calendar, category), std::nullopt};
    };
    std::vector<std::span<const DayOccurrence>> occurrences;
    if (m_showRepeats) {
        if (!m_occurrences)
            m_occurrences = std::make_unique<OccurrenceIndex>(m_services.tables);
        occurrences = m_occurrences->occurrencesIn(first, last);
    }
    // The locale's short time, without seconds where it has them (the C locale's does).
    QString timeFormat = QLocale().timeFormat(QLocale::ShortFormat);
    // "HH:mm:ss" becomes "HH:mm", and "h:mm:ss AP" becomes "h:mm AP".
    timeFormat.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    const QLocale locale;
    QHash<int, QString> times; // by minute of the day, with the blank after it
    // The keys are addresses of records and components. After a change of the tables one may
    // belong to something else, and its old label would then be shown for it.
    if (m_occurrenceLabelsRevision != m_services.tables.eventsRevision) {
        m_occurrenceLabels.clear();
        m_occurrenceLabelsRevision = m_services.tables.eventsRevision;
    }
    for (size_t i = 0; i < days.size(); ++i) {
        const QDate date = first.addDays(qint64(i));
        std::vector<DayEventsModel::Row> &rows = days[i];
        // The table's entries that show on their own date, then the occurrences the index
        // places here (all-day and multi-day ones first, then by start time).
        if (const DayEvents *dayEvents = events.find(Edate::from_datetime(date))) {
            const QList<EventData *> sorted = sortedDayEvents(*dayEvents);
            rows.reserve(size_t(sorted.size()));
            // Records the index owns are placed by it further down; taken from the table too, they
            // would show twice.
            for (const EventData *event : sorted)
                if (!m_occurrences || !m_showRepeats || !m_occurrences->owns(*event))
                    rows.push_back(labelRow(*event, event->summary, event->category));
        }
        // With repeats off there are no occurrence lists at all, and the table's rows are the
        // whole day.
        if (i >= occurrences.size())
            continue;
        for (const DayOccurrence &placed : occurrences[i]) {
            const EventData &record = *placed.record;
            const Occurrence &occurrence = *placed.occurrence;
            const OccurrenceLabel &label = occurrenceLabel(record, occurrence.texts);
            DayEventsModel::Row row{label.uid, record.calendar, label.text, label.plainText, label.barColor, std::nullopt};
            // The time stands on the starting day alone; the later days of an occurrence that
            // spans several show just the text.
            if (!occurrence.allDay && occurrence.startDate == date && occurrence.startTime.isValid()) {
                // 09:30 is minute 570. The lookup adds an empty text for a new minute, which is
                // then filled once and reused by other rows starting at that time.
                QString &time = times[occurrence.startTime.msecsSinceStartOfDay() / 60000];
                if (time.isEmpty())
                    time = locale.toString(occurrence.startTime, timeFormat) + QLatin1Char(' ');
                row.labelText.prepend(time);
            }
            row.occurrence = OccurrenceRef{label.recordDay, occurrence.recurrenceId, label.repeats};
            rows.push_back(std::move(row));
        }
    }
    return days;
}

// ---------------------------------------------------------------- gestures

bool MonthGUI::inputBlocked() const
{
    return m_services.popups.busy();
}

void MonthGUI::day_pressed(int reldaynum)
{
    if (reldaynum < 0 || reldaynum >= NUM_GUI_CELLS || inputBlocked())
        return;
    m_taps.press(reldaynum);
}

void MonthGUI::day_released(int reldaynum)
{
    if (reldaynum < 0 || reldaynum >= NUM_GUI_CELLS || inputBlocked())
        return;
    // The actions keep the cell's index, not its date. That is enough because fill_days drops a
    // waiting tap when another month shows, so the index still means the same day when an action
    // runs.
    m_taps.release(
        reldaynum, [this, reldaynum] { on_day_single_tap(reldaynum); }, [this, reldaynum] { on_day_longpress(reldaynum); });
}

void MonthGUI::event_released(int reldaynum, int row)
{
    if (reldaynum < 0 || reldaynum >= NUM_GUI_CELLS || inputBlocked())
        return;
    const auto &rows = m_daywidgets->events(reldaynum)->rows();
    const int day = m_viewdate.index_to_day(reldaynum);
    if (row < 0 || row >= int(rows.size()) || day == 0)
        return;
    // The label's event, as it was when the label was made.
    const Edate edate = edateOfDay(day);
    // Copies, since a refill may replace the rows before the tap fires.
    const QString calendar = rows[size_t(row)].calendar;
    const QString uid = rows[size_t(row)].uid;
    const std::optional<OccurrenceRef> occurrence = rows[size_t(row)].occurrence;
    m_taps.releaseTapOnly(
        [this, edate, calendar, uid, occurrence] { on_event_single_tap(edate, calendar, uid, occurrence); });
}

void MonthGUI::more_released(int reldaynum)
{
    if (reldaynum < 0 || reldaynum >= NUM_GUI_CELLS)
        return;
    // A day with events opens its Event List on a tap.
    m_taps.releaseTapOnly([this, reldaynum] { on_day_single_tap(reldaynum); });
}

void MonthGUI::on_day_single_tap(int reldaynum)
{
    trace("daynumlabel single tap:", reldaynum);
    if (inputBlocked()) {
        m_pendingTap = nullptr;
        return;
    }
    if (m_viewdate.relday_is_in_month(reldaynum)) {
        const int day = m_viewdate.index_to_day(reldaynum);
        set_and_shade_day(day);
        const Edate edate = edateOfDay(day);
        // A series has its table entry under its own first day, so a later day can show
        // occurrences while the table has nothing for it. With repeats on, the rows that the day
        // would show decide instead.
        const bool hasEvents = m_showRepeats
            ? !rowsOfDays(edate.to_datetime_date(), edate.to_datetime_date()).front().empty()
            : m_services.tables.events.contains(edate);
        if (!hasEvents)
            openers.addEvent(edate);
        else
            openers.eventList(edate);
    }
    m_pendingTap = nullptr;
}

void MonthGUI::on_day_longpress(int reldaynum)
{
    trace("daynumlabel longpress:", reldaynum);
    if (inputBlocked())
        return;
    // The opener hook is optional, and calling an empty std::function would throw, so it is tested
    // first.
    if (openers.addOrListDialogOpen && openers.addOrListDialogOpen()) {
        trace("skipped longpress after add");
        return;
    }
    // Tested before the copied event, so that a press on a cell outside the month does nothing,
    // not even show the message.
    if (!m_viewdate.relday_is_in_month(reldaynum))
        return;
    if (!m_copiedEvent) {
        m_services.popups.info_message(noEventToPasteMessage);
        return;
    }
    const int day = m_viewdate.index_to_day(reldaynum);
    set_and_shade_day(day);
    openers.pasteEvent(edateOfDay(day), *m_copiedEvent);
}

void MonthGUI::on_event_single_tap(const Edate &edate, const QString &calendar, const QString &uid,
                                   const std::optional<OccurrenceRef> &occurrence)
{
    trace("eventlabel single tap:", edate.day);
    // The record a dialog would hold may go with a merge of the running save.
    if (inputBlocked()) {
        m_pendingTap = nullptr;
        return;
    }
    // If another month shows by now, the day number would be applied to the wrong month, so the
    // view is left as it is.
    if (edate.year == m_viewdate.year() && edate.month == m_viewdate.month())
        set_and_shade_day(edate.day);
    // Looked up now: the tables may have changed since the label was made.
    const DayEvents *day = m_services.tables.events.find(occurrence ? occurrence->recordDay : edate);
    if (EventData *event = day ? day->find(calendar, uid) : nullptr) {
        // Without a handler for single occurrences, the tap falls back to editing the whole
        // record.
        if (occurrence && openers.editOccurrence)
            openers.editOccurrence(edate, *event, *occurrence);
        else
            openers.editEvent(edate, *event);
    }
    else
        trace("event gone before its tap fired:", uid);
    m_pendingTap = nullptr;
}

} // namespace velmora

namespace velmora {

void MonthGUI::on_month_move(Move move)
{
    if (!moveView(move))
        m_services.popups.info_message(QStringLiteral("%1 shows the years %2 to %3 only")
                                           .arg(APPNAME)
                                           .arg(ViewDateManager::firstYear)
                                           .arg(ViewDateManager::lastYear),
                                       true);
}

// A refused date is shown in the message: 5 March 2024 in the form 03/05/2024, an invalid one as
// (none).
void MonthGUI::on_goto_date(const QDate &value)
{
    if (setViewDate(value))
        return;
    // Month/day/year, the year in four digits.
    const QString text = value.isValid()
        ? QStringLiteral("%1/%2/%3").arg(value.month(), 2, 10, QLatin1Char('0')).arg(value.day(), 2, 10, QLatin1Char('0'))
              .arg(value.year(), 4, 10, QLatin1Char('0'))
        : QStringLiteral("(none)");
    m_services.popups.info_message(QStringLiteral("No such date: %1").arg(text), true);
}

QVariantList MonthGUI::stepped_month(int year, int month, int step)
{
    const auto stepped = ViewDateManager::steppedMonth(year, month, step);
    // An empty list tells the caller that the step leads to no month that can be shown.
    return stepped ? QVariantList{stepped->first, stepped->second} : QVariantList{};
}

QVariantList MonthGUI::stepped_day(int year, int month, int day, int days)
{
    const QDate stepped = ViewDateManager::steppedDay(QDate(year, month, day), days);
    return stepped.isValid() ? QVariantList{stepped.year(), stepped.month(), stepped.day()} : QVariantList{};
}

void MonthGUI::request_move(Move move, const QString &instance)
{
    emit moveRequested(move, instance);
}

// ---------------------------------------------------------------- keys and wheel

bool MonthGUI::on_grid_key(int key, int modifiers)
{
    if (inputBlocked())
        return false;
    // Keys of the number pad carry a modifier of their own; without masking it, its arrows and
    // Enter would match nothing below.
    const auto mods = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_Left: walk_days(-1); return true;
        case Qt::Key_Right: walk_days(1); return true;
        case Qt::Key_Up: walk_days(-NUM_GUI_DAYS); return true;
        case Qt::Key_Down: walk_days(NUM_GUI_DAYS); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            trace("day key tap:", key);
            // Runs at once, without the recogniser, as a key has no double tap to wait for.
            on_day_single_tap(m_viewdate.day_to_index(m_viewdate.day()));
            return true;
        default: return false;
        }
    }
    if (mods == Qt::ControlModifier && key == Qt::Key_V) {
        on_day_longpress(m_viewdate.day_to_index(m_viewdate.day()));
        return true;
    }
    return false;
}

// From 30 January, seven days on is 6 February: the month differs, so the date is set and
// followViewDate refills the grid. Within a month the shading moves and the result is true; across
// months it tells whether the new date was accepted.
bool MonthGUI::walk_days(int days)
{
    const QDate from = m_viewdate.date();
    const QDate to = from.addDays(days);
    if (to.year() == from.year() && to.month() == from.month()) {
        set_and_shade_day(to.day());
        return true;
    }
    return setViewDate(to);
}

bool MonthGUI::on_grid_wheel(int angleDelta, bool overScrollingEvents)
{
    if (inputBlocked())
        return false;
    if (overScrollingEvents) {
        // What the wheel has gathered so far must not count towards a month move once the pointer
        // has left the list.
        m_wheel.reset();
        return false;
    }
    // The sign gives the direction and the size the number of moves: -2 asks for the next month
    // twice, 0 for nothing, though the wheel event still counts as used.
    const int steps = m_wheel.add(angleDelta);
    // Away from the user reads as up the calendar: the month before.
    for (int step = 0; step < std::abs(steps); ++step)
        request_move(steps > 0 ? Move::PriorMonth : Move::NextMonth, QStringLiteral("month"));
    return true;
}

} // namespace velmora
