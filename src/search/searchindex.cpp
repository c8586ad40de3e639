#include "searchindex.h"

#include "casefold.h"

#include <QByteArrayMatcher>
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora {

namespace {

// How common a byte is in calendar texts, lower for rarer ones: a search looks first for two
// of the term's rarest bytes.
int commonness(unsigned char c)
{
    static constexpr char kCommonFirst[] = " etaoinsrhldcumfpgwybvk\n0123456789";
    const char *found = std::strchr(kCommonFirst, c);
    return c && found ? int(sizeof kCommonFirst) - int(found - kCommonFirst) : 0;
}

// Finds a folded term in the index's text, from a position on. Looking for two rare bytes
// sixteen places at a time searches the benchmark calendar's index in 1.4 ms against 16.7 ms
// with QByteArrayMatcher alone (bench_search, busy machine).
class TermFinder
{
public:
    explicit TermFinder(const QByteArray &term) : m_term(term), m_matcher(term)
    {
        // The two positions of the rarest bytes, the first one the rarest.
        for (qsizetype i = 1; i < term.size(); ++i) {
            const int c = commonness(uchar(term[i]));
            if (c < commonness(uchar(term[m_rare]))) {
                m_rare2 = m_rare;
                m_rare = i;
            } else if (m_rare2 == m_rare || c < commonness(uchar(term[m_rare2]))) {
                m_rare2 = i;
            }
        }
    }

    // Where the term occurs first at or after `from`; -1 if nowhere.
    [[nodiscard]] qsizetype indexIn(const QByteArray &text, qsizetype from) const
    {
#if defined(__SSE2__)
        // Sixteen places at a time: those that hold both rare bytes where the term has them
        // are compared whole.
        if (m_term.size() >= 2) {
            const char *const data = text.constData();
            const qsizetype lastStart = text.size() - m_term.size(); // the last place the term fits
            const qsizetype reach = std::max(m_rare, m_rare2);
            const __m128i first = _mm_set1_epi8(m_term[m_rare]);
            const __m128i second = _mm_set1_epi8(m_term[m_rare2]);
            qsizetype at = from;
            for (; at + 15 <= lastStart && at + 15 + reach < text.size(); at += 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + m_rare));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + m_rare2));
                unsigned candidates =
                    unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
                while (candidates) {
                    const qsizetype start = at + __builtin_ctz(candidates);
                    if (std::memcmp(data + start, m_term.constData(), size_t(m_term.size())) == 0)
                        return start;
                    candidates &= candidates - 1;
                }
            }
            return m_matcher.indexIn(text, at);
        }
#endif
        return m_matcher.indexIn(text, from);
    }

private:
    QByteArray m_term;
    QByteArrayMatcher m_matcher;
    qsizetype m_rare = 0;
    qsizetype m_rare2 = 0;
};

} // namespace

void SearchIndex::build(const EventsTable &events)
{
    beginBuild();
    continueBuild(events, QDeadlineTimer(QDeadlineTimer::Forever));
}

void SearchIndex::beginBuild()
{
    // Room for about as much as the last index held, so that a rebuild copies nothing.
    const qsizetype lastSize = m_text.size();
    m_text = QByteArray();
    m_text.reserve(lastSize + lastSize / 8);
    m_events.clear();
    m_calendars.clear();
    m_nextDay = 0;
    m_nextEventOfDay = 0;
    m_lastCalendar = -1;
    m_foldedCalendar.clear();
}

bool SearchIndex::continueBuild(const EventsTable &events, QDeadlineTimer deadline)
{
    // The clock is read once per so many events: an event takes about 1-2.5 us to fold.
    constexpr int kEventsBetweenClockReads = 32;
    int sinceClockRead = 0;
    if (m_nextDay == 0 && m_nextEventOfDay == 0 && m_events.empty()) {
        // A first index has no size to go by: room for some 200 bytes an event (the benchmark
        // calendar's take 176), so that growing copies no megabytes within one slice. The
        // longest slice of bench_search fell from 5.7-8.8 ms to 4.0-4.3 ms with it.
        qsizetype eventCount = 0;
        for (const auto &entry : events)
            eventCount += entry.second.size();
        if (m_text.capacity() == 0)
            m_text.reserve(eventCount * 200);
        m_events.reserve(size_t(eventCount));
    }
    for (; m_nextDay < events.size(); ++m_nextDay, m_nextEventOfDay = 0) {
        const auto &[date, day] = *(events.begin() + m_nextDay);
        for (; m_nextEventOfDay < day.size(); ++m_nextEventOfDay) {
            if (++sinceClockRead > kEventsBetweenClockReads) {
                sinceClockRead = 0;
                if (deadline.hasExpired())
                    return false;
            }
            const EventData &event = **(day.begin() + m_nextEventOfDay);
            Event entry{};
            entry.date = date;
            if (m_lastCalendar < 0 || m_calendars[m_lastCalendar] != event.calendar) {
                m_lastCalendar = m_calendars.indexOf(event.calendar);
                if (m_lastCalendar < 0) {
                    m_lastCalendar = m_calendars.size();
                    m_calendars.append(event.calendar);
                }
                m_foldedCalendar.clear();
                appendFullCaseFoldedUtf8(m_foldedCalendar, event.calendar);
            }
            entry.calendar = quint32(m_lastCalendar);
            entry.fieldStart[0] = quint32(m_text.size());
            appendFullCaseFoldedUtf8(m_text, event.summary.text());
            m_text.append('\n');
            entry.fieldStart[1] = quint32(m_text.size());
            appendFullCaseFoldedUtf8(m_text, event.description.text());
            m_text.append('\n');
            entry.fieldStart[2] = quint32(m_text.size());
            appendFullCaseFoldedUtf8(m_text, event.category);
            m_text.append('\n');
            entry.fieldStart[3] = quint32(m_text.size());
            m_text.append(m_foldedCalendar);
            m_text.append('\n');
            entry.fieldStart[4] = quint32(m_text.size());
            m_events.push_back(entry);
        }
    }
    m_text.squeeze();
    m_events.shrink_to_fit();
    return true;
}

qsizetype SearchIndex::byteSize() const
{
    return m_text.capacity() + qsizetype(m_events.capacity() * sizeof(Event));
}

std::vector<MatchRecord> SearchIndex::find(const QString &foldedTerm, SearchField field) const
{
    std::vector<MatchRecord> matches;
    // The field's text runs from its start to the line break before the next field's start;
    // "All" runs from the summary to the calendar's line break, line breaks between included.
    int first = 0; // the fields' order in the text
    int last = 3;
    switch (field) {
    case SearchField::All: break;
    case SearchField::Title: first = last = 0; break;
    case SearchField::Note: first = last = 1; break;
    case SearchField::Category: first = last = 2; break;
    case SearchField::Calendar: first = last = 3; break;
    }
    const QByteArray term = foldedTerm.toUtf8();
    const TermFinder matcher(term);
    const auto eventEndingAfter = [this](qsizetype at) {
        return std::upper_bound(m_events.begin(), m_events.end(), quint32(at),
                                [](quint32 offset, const Event &event) { return offset < event.fieldStart[4]; });
    };
    qsizetype from = 0;
    while (from <= m_text.size()) {
        const qsizetype at = matcher.indexIn(m_text, from);
        if (at < 0)
            break;
        const auto event = eventEndingAfter(at);
        if (event == m_events.end())
            break;
        const qsizetype fieldBegin = event->fieldStart[first];
        const qsizetype fieldEnd = event->fieldStart[last + 1] - 1;
        if (at >= fieldBegin && at + term.size() <= fieldEnd) {
            matches.push_back({event->date, m_calendars[event->calendar]});
            from = event->fieldStart[4]; // one record per event
        } else {
            // Past the field's start, a later match in the same event may still lie in it.
            from = at < fieldBegin ? fieldBegin : at + 1;
        }
    }
    return matches;
}

} // namespace velmora
