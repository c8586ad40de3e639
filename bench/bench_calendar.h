// The benchmark calendar: a deterministic VCALENDAR of many VEVENTs spread over twenty years
// (UID, DTSTAMP, CREATED, DTSTART, SUMMARY, a DESCRIPTION of about 100 characters with escapes,
// CATEGORIES; a fifth with RRULE, a third with a VALARM). Shared by the benchmark programs.
#pragma once

#include "calendar_storage/ics/syntax.h"

#include <QByteArray>
#include <QtGlobal>
#include <array>
#include <cstdio>

namespace velmora::bench {

// xorshift64*: the same calendar on every platform and standard library.
class Random
{
public:
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 2685821657736338717ULL;
    }
    int below(int n) { return int(next() % quint64(n)); }

private:
    quint64 m_state;
};

inline QByteArray generateCalendar(int eventCount = 100000)
{
    static const std::array<const char *, 24> kWords = {
        "meeting", "lunch", "call", "review", "plan", "dentist", "gym", "project", "sync", "budget", "trip", "visit",
        "birthday", "café", "Zürich", "naïve", "report", "team", "garden", "train", "school", "doctor", "東京", "party"};
    static const std::array<const char *, 6> kCategories = {"Work", "Home", "Red", "Blue", "Family", "Travel"};
    Random random(20260105);
    QByteArray out;
    out.reserve(qsizetype(eventCount) * 420);
    auto line = [&](const QByteArray &text) {
        ics::appendFolded(out, text);
        out.append("\r\n");
    };
    auto words = [&](int count) {
        QByteArray text;
        for (int i = 0; i < count; ++i) {
            if (i)
                text.append(' ');
            text.append(kWords[size_t(random.below(int(kWords.size())))]);
        }
        return text;
    };
    char buffer[128];
    line("BEGIN:VCALENDAR");
    line("VERSION:2.0");
    line("PRODID:-//Velmora//bench_ics//EN");
    line("X-WR-CALNAME:Bench");
    for (int i = 0; i < eventCount; ++i) {
        line("BEGIN:VEVENT");
        std::snprintf(buffer, sizeof buffer, "UID:%08llx-%04llx-%04llx-%012llx@bench.velmora.example",
                      random.next() & 0xffffffffULL, random.next() & 0xffffULL, random.next() & 0xffffULL,
                      random.next() & 0xffffffffffffULL);
        line(buffer);
        const int stampMonth = 1 + random.below(12);
        const int stampDay = 1 + random.below(28);
        std::snprintf(buffer, sizeof buffer, "DTSTAMP:2025%02d%02dT%02d%02d%02dZ", stampMonth, stampDay,
                      random.below(24), random.below(60), random.below(60));
        line(buffer);
        std::snprintf(buffer, sizeof buffer, "CREATED:2025%02d%02dT080000Z", stampMonth, stampDay);
        line(buffer);
        const int year = 2016 + random.below(20);
        const int month = 1 + random.below(12);
        const int day = 1 + random.below(28);
        if (i % 4 == 0)
            std::snprintf(buffer, sizeof buffer, "DTSTART;TZID=Europe/Berlin:%04d%02d%02dT%02d3000", year, month, day,
                          8 + random.below(10));
        else
            std::snprintf(buffer, sizeof buffer, "DTSTART;VALUE=DATE:%04d%02d%02d", year, month, day);
        line(buffer);
        line("SUMMARY:" + words(2 + random.below(4)));
        QByteArray description = words(4) + "\\, " + words(3) + "\\; " + words(2) + "\\n" + words(5);
        while (description.size() <= 100)
            description += ' ' + words(1);
        qsizetype cut = 100; // on a character boundary
        while ((description[cut] & 0xC0) == 0x80)
            --cut;
        line("DESCRIPTION:" + description.left(cut) + "\\nend");
        line(QByteArray("CATEGORIES:") + kCategories[size_t(random.below(int(kCategories.size())))]);
        if (i % 5 == 0)
            line("RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10");
        if (i % 3 == 0) {
            line("BEGIN:VALARM");
            line("ACTION:DISPLAY");
            line("DESCRIPTION:Reminder");
            line("TRIGGER:-PT15M");
            line("END:VALARM");
        }
        line("END:VEVENT");
    }
    line("END:VCALENDAR");
    return out;
}

} // namespace velmora::bench
