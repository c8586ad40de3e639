// Every event's searched texts, case-folded once and kept side by side in one UTF-8 buffer,
// so that a search is one substring scan instead of decoding and folding each event's texts.
#pragma once

#include "calendar_storage/tables.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <vector>

namespace velmora {

// One matching event: its day and its calendar's file name.
struct MatchRecord {
    Edate date;
    QString calendar;
    friend bool operator==(const MatchRecord &, const MatchRecord &) = default;
};

// What a search looks at: one field, or all four joined with line breaks.
enum class SearchField { All, Title, Note, Calendar, Category };

class SearchIndex
{
public:
    // Folds every event of the table, in the table's order.
    void build(const EventsTable &events);
    // The same in pieces: beginBuild empties the index, and each continueBuild folds events
    // from where the last one stopped until the deadline has passed; true once every event is
    // in. The table must not change between the pieces (a change means beginning anew).
    void beginBuild();
    bool continueBuild(const EventsTable &events, QDeadlineTimer deadline);
    // Every event whose field holds `foldedTerm` (case-folded already, with no unpaired
    // surrogate), in the table's order: the same records as searching each event's folded
    // text on its own.
    [[nodiscard]] std::vector<MatchRecord> find(const QString &foldedTerm, SearchField field) const;
    [[nodiscard]] qsizetype eventCount() const { return qsizetype(m_events.size()); }
    [[nodiscard]] qsizetype byteSize() const;

private:
    // An event's text in the buffer is its summary, description, category and calendar file
    // name, folded, each followed by a line break; fieldStart[i] is where field i begins and
    // fieldStart[4] is one past the last line break.
    struct Event {
        quint32 fieldStart[5];
        quint32 calendar; // index into m_calendars
        Edate date;
    };
    QByteArray m_text;
    std::vector<Event> m_events;
    QStringList m_calendars;
    // Where a build goes on: the day's place in the table and the event's in the day.
    qsizetype m_nextDay = 0;
    qsizetype m_nextEventOfDay = 0;
    // Events mostly share the calendar of the event before them: its folded name is kept.
    qsizetype m_lastCalendar = -1;
    QByteArray m_foldedCalendar;
};

} // namespace velmora
