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
    // The seed must not be zero: shifts and XORs keep a zero state at zero, so next() would return
    // 0 on each call.
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        // The product wraps modulo 2^64 and is not stored back, so it changes the result but not
        // the sequence of states.
        return m_state * 2685821657736338717ULL;
    }
    // Gives 0 to n - 1 for a positive n; zero would divide by zero. The remainder is taken
    // unsigned, as a draw with its top bit set would otherwise turn negative.
    int below(int n) { return int(next() % quint64(n)); }

private:
    quint64 m_state;
};

inline QByteArray generateCalendar(int eventCount = 100000)
{
    // Some words hold characters of more than one byte, so text built from them cannot be cut at
    // just any byte.
    static const std::array<const char *, 24> kWords = {
        "meeting", "lunch", "call", "review", "plan", "dentist", "gym", "project", "sync", "budget", "trip", "visit",
        "birthday", "café", "Zürich", "naïve", "report", "team", "garden", "train", "school", "doctor", "東京", "party"};
    static const std::array<const char *, 6> kCategories = {"Work", "Home", "Red", "Blue", "Family", "Travel"};
    // Everything below draws from this one generator, so an added, removed or moved draw changes
    // the events after it too.
    Random random(20260105);
    QByteArray out;
    // An estimate, about 42 MB for the default count; appending still grows the array beyond it.
    // The cast comes first so that the product is not computed in int.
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
    // Shared by the formatted lines of an event, so each text must go through line() before the
    // next overwrites it.
    char buffer[128];
    line("BEGIN:VCALENDAR");
    line("VERSION:2.0");
    line("PRODID:-//Velmora//bench_ics//EN");
    line("X-WR-CALNAME:Bench");
    for (int i = 0; i < eventCount; ++i) {
        line("BEGIN:VEVENT");
        // The widths in the format are only minimums; the masks are what hold each group to 8, 4,
        // 4 and 12 hex digits.
        std::snprintf(buffer, sizeof buffer, "UID:%08llx-%04llx-%04llx-%012llx@bench.velmora.example",
                      random.next() & 0xffffffffULL, random.next() & 0xffffULL, random.next() & 0xffffULL,
                      random.next() & 0xffffffffffffULL);
        line(buffer);
        const int stampMonth = 1 + random.below(12);
        // Stopping at 28 makes the day valid in each month, February included, without a month
        // length table.
        const int stampDay = 1 + random.below(28);
        std::snprintf(buffer, sizeof buffer, "DTSTAMP:2025%02d%02dT%02d%02d%02dZ", stampMonth, stampDay,
                      random.below(24), random.below(60), random.below(60));
        line(buffer);
        std::snprintf(buffer, sizeof buffer, "CREATED:2025%02d%02dT080000Z", stampMonth, stampDay);
        line(buffer);
        const int year = 2016 + random.below(20);
        const int month = 1 + random.below(12);
        const int day = 1 + random.below(28);
        // Every fourth event starts at half past the hour, from 08:30 to 17:30 Berlin time; the
        // others are all-day.
        if (i % 4 == 0)
            std::snprintf(buffer, sizeof buffer, "DTSTART;TZID=Europe/Berlin:%04d%02d%02dT%02d3000", year, month, day,
                          8 + random.below(10));
        else
            std::snprintf(buffer, sizeof buffer, "DTSTART;VALUE=DATE:%04d%02d%02d", year, month, day);
        line(buffer);
        line("SUMMARY:" + words(2 + random.below(4)));
        // The text is built already escaped: the doubled backslashes leave one in the file, before
        // the comma, the semicolon and the n.
        QByteArray description = words(4) + "\\, " + words(3) + "\\; " + words(2) + "\\n" + words(5);
        while (description.size() <= 100)
            description += ' ' + words(1);
        // The loop above leaves at least 101 bytes, so index 100 exists. UTF-8 continuation bytes
        // have 10 as their top bits: if a three-byte character fills bytes 98 to 100, cut steps
        // back to 98 and drops it whole. No escape is split either, as the nine words before the
        // last one have at most 8 bytes each, which ends it by byte 86. Longer words in kWords
        // could break that.
        qsizetype cut = 100; // on a character boundary
        while ((description[cut] & 0xC0) == 0x80)
            --cut;
        line("DESCRIPTION:" + description.left(cut) + "\\nend");
        line(QByteArray("CATEGORIES:") + kCategories[size_t(random.below(int(kCategories.size())))]);
        if (i % 5 == 0)
            line("RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10");
        // The divisors 4, 5 and 3 share no factor, so each mix of zoned start, rule and alarm
        // turns up within 60 events; event 0 has all three.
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

// A calendar of eventCount events over the same twenty years, of which every tenth is a
// series: weekly on one or two days (half of them with a COUNT of 5 to 50, half until one to
// three years on), monthly on a weekday (a COUNT of 6 to 36), or yearly without end (from 1990
// on, all-day, as birthdays are). A quarter of the series have one to three EXDATEs, a third an
// override that moves their first instance by a day. Starts are zoned, UTC, floating or all-day.
inline QByteArray generateRepeatingCalendar(int eventCount = 100000)
{
    static const std::array<const char *, 7> kDays = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    static const std::array<const char *, 6> kCategories = {"Work", "Home", "Red", "Blue", "Family", "Travel"};
    Random random(20260301);
    QByteArray out;
    out.reserve(qsizetype(eventCount) * 260);
    auto line = [&](const QByteArray &text) {
        ics::appendFolded(out, text);
        out.append("\r\n");
    };
    char buffer[160];
    line("BEGIN:VCALENDAR");
    line("VERSION:2.0");
    line("PRODID:-//Velmora//bench_month repeats//EN");
    for (int i = 0; i < eventCount; ++i) {
        const bool series = i % 10 == 0;
        // The -1 keeps yearly false for single events.
        const int kind = series ? random.below(10) : -1; // 0-3 weekly, 4-6 monthly, 7-9 yearly
        const bool yearly = kind >= 7;
        int year = yearly ? 1990 + random.below(46) : 2016 + random.below(20);
        const int month = 1 + random.below(12);
        const int day = 1 + random.below(28);
        const int hour = 7 + random.below(12);
        const int form = yearly ? 3 : random.below(4);
        // Returns everything after the property name, parameters included, so DTSTART, EXDATE and
        // RECURRENCE-ID of one event share form and hour. Form 0 with hour 9 on 14 January 2026
        // gives ";TZID=Europe/Berlin:20260114T090000".
        const auto value = [&](int y, int m, int d) {
            char text[64];
            if (form == 0)
                std::snprintf(text, sizeof text, ";TZID=Europe/Berlin:%04d%02d%02dT%02d0000", y, m, d, hour);
            else if (form == 1)
                std::snprintf(text, sizeof text, ":%04d%02d%02dT%02d0000Z", y, m, d, hour);
            else if (form == 2)
                std::snprintf(text, sizeof text, ":%04d%02d%02dT%02d3000", y, m, d, hour);
            else
                std::snprintf(text, sizeof text, ";VALUE=DATE:%04d%02d%02d", y, m, d);
            return QByteArray(text);
        };
        std::snprintf(buffer, sizeof buffer, "UID:repeats-%d@bench.velmora.example", i);
        // A copy, because buffer is reused for the summary and the rule before an override needs
        // the same UID.
        const QByteArray uid(buffer);
        line("BEGIN:VEVENT");
        line(uid);
        line("DTSTAMP:20250101T080000Z");
        const QByteArray start = value(year, month, day);
        line("DTSTART" + start);
        // An all-day start takes no duration in hours, only in days or weeks.
        if (form != 3)
            line("DURATION:PT1H");
        std::snprintf(buffer, sizeof buffer, "SUMMARY:Event %d", i);
        line(buffer);
        line(QByteArray("CATEGORIES:") + kCategories[size_t(random.below(int(kCategories.size())))]);
        if (series) {
            if (kind < 4 && random.below(2) == 0)
                std::snprintf(buffer, sizeof buffer, "RRULE:FREQ=WEEKLY;BYDAY=%s,%s;COUNT=%d",
                              kDays[size_t(random.below(7))], kDays[size_t(random.below(7))], 5 + random.below(46));
            else if (kind < 4)
                std::snprintf(buffer, sizeof buffer, "RRULE:FREQ=WEEKLY;BYDAY=%s;UNTIL=%04d%02d%02dT235959Z",
                              kDays[size_t(random.below(7))], year + 1 + random.below(3), month, day);
            else if (kind < 7)
                std::snprintf(buffer, sizeof buffer, "RRULE:FREQ=MONTHLY;BYDAY=%d%s;COUNT=%d", 1 + random.below(4),
                              kDays[size_t(random.below(7))], 6 + random.below(31));
            else
                std::snprintf(buffer, sizeof buffer, "RRULE:FREQ=YEARLY");
            line(buffer);
            if (random.below(4) == 0)
                for (int e = 1 + random.below(3); e > 0; --e)
                    line("EXDATE" + value(yearly ? year + random.below(30) : year, month, day));
        }
        line("END:VEVENT");
        // The override is a VEVENT of its own, tied to its series by UID and RECURRENCE-ID. The
        // output therefore holds more VEVENTs than eventCount, about 3,300 more for 100,000.
        if (series && random.below(3) == 0) {
            line("BEGIN:VEVENT");
            line(uid);
            line("DTSTAMP:20250101T080000Z");
            // This must repeat the series' original start, not the moved one, to name the instance
            // being replaced.
            line("RECURRENCE-ID" + start);
            // Day 14 moves to 15, but 28 moves back to 27, so the date stays valid in the same
            // month.
            line("DTSTART" + value(year, month, day < 28 ? day + 1 : day - 1));
            if (form != 3)
                line("DURATION:PT1H");
            line("SUMMARY:Moved");
            line("END:VEVENT");
        }
    }
    line("END:VCALENDAR");
    return out;
}

} // namespace velmora::bench
