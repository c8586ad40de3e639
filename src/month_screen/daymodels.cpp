/*
 * Feeds the month grid from two flat list models: one of fixed length for the cells, and inside
 * each cell one of varying length for its events. Updates compare old and new state and report
 * just the rows and roles concerned, so that views redraw little.
 */
#include "daymodels.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace velmora {

int DayEventsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DayEventsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case LabelTextRole: return row.labelText;
    case PlainTextRole: return row.plainText;
    case BarColorRole: return row.barColor;
    case UidRole: return row.uid;
    case CalendarRole: return row.calendar;
    default: return {};
    }
}

QHash<int, QByteArray> DayEventsModel::roleNames() const
{
    return {{LabelTextRole, "labelText"}, {PlainTextRole, "plainText"}, {BarColorRole, "barColor"}, {UidRole, "uid"}, {CalendarRole, "calendar"}};
}

void DayEventsModel::setRows(std::vector<Row> rows)
{
    // With 5 rows shown and 3 new ones, rows 3 to 4 are removed and 0 to 2 overwritten; with 2
    // shown and 5 new ones, rows 0 to 1 are overwritten and 2 to 4 inserted.
    const size_t before = m_rows.size();
    // The labels already made are given the new rows' texts and colours, and only the
    // difference in number is made or removed: far cheaper than making every label anew.
    const size_t kept = std::min(rows.size(), m_rows.size());
    if (rows.size() < m_rows.size()) {
        beginRemoveRows({}, int(rows.size()), int(m_rows.size()) - 1);
        m_rows.resize(rows.size());
        endRemoveRows();
    }
    // With nothing kept, the last index would be row -1, so the signal is left out.
    if (kept > 0) {
        std::move(rows.begin(), rows.begin() + qsizetype(kept), m_rows.begin());
        emit dataChanged(index(0), index(int(kept) - 1));
    }
    if (rows.size() > kept) {
        beginInsertRows({}, int(kept), int(rows.size()) - 1);
        m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin() + qsizetype(kept)),
                      std::make_move_iterator(rows.end()));
        endInsertRows();
    }
    // Replacing rows by the same number of others leaves the count, and so its bindings, alone.
    if (m_rows.size() != before)
        emit countChanged();
}

DayCellsModel::DayCellsModel(QObject *parent) : QAbstractListModel(parent)
{
    // The event models live as long as this model, as its children. A fill changes their rows, not
    // the pointers, so DayEventsRole needs no dataChanged.
    for (Cell &cell : m_cells)
        cell.events = new DayEventsModel(this);
}

int DayCellsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : cellCount;
}

QVariant DayCellsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= cellCount)
        return {};
    const Cell &cell = m_cells[size_t(index.row())];
    switch (role) {
    case DayTextRole: return cell.dayText;
    case InMonthRole: return !cell.dayText.isEmpty();
    case MarkedRole: return cell.marked;
    case MarkColorRole: return cell.markColor;
    case DayEventsRole: return QVariant::fromValue<QObject *>(cell.events);
    case TodayRole: return index.row() == m_today;
    default: return {};
    }
}

QHash<int, QByteArray> DayCellsModel::roleNames() const
{
    return {{DayTextRole, "dayText"}, {InMonthRole, "inMonth"}, {MarkedRole, "marked"},
            {MarkColorRole, "markColor"}, {DayEventsRole, "dayEvents"}, {TodayRole, "isToday"}};
}

void DayCellsModel::setDayNumbers(const std::array<int, cellCount> &days)
{
    // One signal spans the first to the last changed cell, and unchanged cells between them are
    // reported too: if just cells 5 and 30 differ, the range is 5 to 30.
    int first = -1;
    int last = -1;
    for (int i = 0; i < cellCount; ++i) {
        const QString text = days[size_t(i)] == 0 ? QString() : QString::number(days[size_t(i)]);
        if (m_cells[size_t(i)].dayText == text)
            continue;
        m_cells[size_t(i)].dayText = text;
        if (first < 0)
            first = i;
        last = i;
    }
    if (first >= 0)
        emit dataChanged(index(first), index(last), {DayTextRole, InMonthRole});
}

void DayCellsModel::setMarked(int cell, bool marked, const QColor &color)
{
    if (cell < 0 || cell >= cellCount)
        return;
    Cell &c = m_cells[size_t(cell)];
    if (c.marked == marked && c.markColor == color)
        return;
    c.marked = marked;
    c.markColor = color;
    emit dataChanged(index(cell), index(cell), {MarkedRole, MarkColorRole});
}

void DayCellsModel::setToday(int cell)
{
    // An out-of-range cell means that today is not shown, so the old mark is cleared.
    if (cell < 0 || cell >= cellCount)
        cell = -1;
    if (cell == m_today)
        return;
    // The new value is stored before either signal, so a view that reads TodayRole on the first
    // one already sees the old cell unmarked. Either cell may be -1, which has no row to report.
    const int before = std::exchange(m_today, cell);
    for (const int changed : {before, cell})
        if (changed >= 0)
            emit dataChanged(index(changed), index(changed), {TodayRole});
}

} // namespace velmora
