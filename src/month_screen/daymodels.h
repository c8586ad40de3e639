// The list models that the month screen's QML draws: 42 day cells, each with its events.
#pragma once

#include "calendar_storage/edate.h"
#include "calendar_storage/timezones.h"

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace velmora {

// A label that shows one occurrence of an event beyond its own date (a repeat, a later day of a
// span, a time moved into the device's zone): where the event's entry is filed, and which
// instance it is.
struct OccurrenceRef {
    Edate recordDay;          // the date the events table files the event's entry under
    WrittenTime recurrenceId; // the instance's original start, as an EXDATE for it writes
    bool repeats = false;     // the event has an RRULE or RDATE
};

// The event labels of one day, in display order.
class DayEventsModel : public QAbstractListModel
{
    Q_OBJECT
    // The number of events, which the day's accessible name tells.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles { LabelTextRole = Qt::UserRole + 1, PlainTextRole, BarColorRole, UidRole, CalendarRole };

    struct Row {
        QString uid;
        QString calendar;
        QString labelText;  // bracket markup, shown through the markup converter
        bool plainText = true;  // no markup in it: shown as it is, without the rich-text engine
        QColor barColor;
        std::optional<OccurrenceRef> occurrence; // absent for an entry shown on its own date
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // Replaces every row: the labels shown take the new rows, and labels are made or removed
    // only for the difference in number.
    void setRows(std::vector<Row> rows);
    [[nodiscard]] const std::vector<Row> &rows() const { return m_rows; }
    [[nodiscard]] int count() const { return int(m_rows.size()); }

signals:
    void countChanged();

private:
    std::vector<Row> m_rows;
};

// The 42 cells, row by row, Sunday first. Made once; fills change texts, the mark and events.
class DayCellsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles { DayTextRole = Qt::UserRole + 1, InMonthRole, MarkedRole, MarkColorRole, DayEventsRole, TodayRole };
    static constexpr int cellCount = 42;

    explicit DayCellsModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The day numbers of a month layout (0 for a blank cell).
    void setDayNumbers(const std::array<int, cellCount> &days);
    [[nodiscard]] QString dayText(int cell) const { return m_cells[size_t(cell)].dayText; }
    void setMarked(int cell, bool marked, const QColor &color = {});
    [[nodiscard]] bool marked(int cell) const { return m_cells[size_t(cell)].marked; }
    [[nodiscard]] QColor markColor(int cell) const { return m_cells[size_t(cell)].markColor; }
    [[nodiscard]] DayEventsModel *events(int cell) const { return m_cells[size_t(cell)].events; }
    // The cell that shows today, or -1 while today's month is not shown.
    void setToday(int cell);
    [[nodiscard]] int today() const { return m_today; }

private:
    struct Cell {
        QString dayText;
        bool marked = false;
        QColor markColor;
        DayEventsModel *events = nullptr;
    };
    std::array<Cell, cellCount> m_cells;
    int m_today = -1;
};

} // namespace velmora
