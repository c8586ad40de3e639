// The recurrence rules most calendars write, with their instances found by date arithmetic
// instead of libical's iterator: FREQ=DAILY, WEEKLY, MONTHLY or YEARLY with INTERVAL and COUNT
// or UNTIL; BYDAY without ordinals for WEEKLY; BYMONTHDAY or BYDAY (with or without ordinals)
// for MONTHLY, and for YEARLY with BYMONTH; WKST. Any other part, or a value this does not
// read, leaves the rule to libical.
//
// libical here computes dates through ICU's calendar, some 20-40 microseconds a step; this
// walks a period in well under one (bench_repeats, six weeks of 10,000 series from an index
// just built: see arithmetic_vs_libical there). tst_occurrenceindex checks every kind of rule
// against the libical walk on generated rules, zones and exceptions.
#pragma once

#include "timezones.h"

#include <QByteArrayView>
#include <QDate>
#include <optional>
#include <vector>

namespace velmora {

struct SimpleRule {
    enum class Frequency : quint8 { Daily, Weekly, Monthly, Yearly };
    struct Weekday {
        int ordinal = 0; // 0: every such day of the period; 2: the second; -1: the last
        int day = 1;     // 1 Monday .. 7 Sunday, as QDate::dayOfWeek
    };

    Frequency frequency = Frequency::Daily;
    int interval = 1;
    int count = 0; // 0: none
    std::optional<WrittenTime> until;
    int weekStart = 1;
    std::vector<Weekday> byDay;
    std::vector<int> byMonthDay;
    std::vector<int> byMonth;

    // nullopt for a rule beyond the kinds above, or one it cannot read; start is DTSTART's date.
    [[nodiscard]] static std::optional<SimpleRule> parse(QByteArrayView text, QDate start);

    // Appends, in order, the starts of the instances from low to limit (both included) to out,
    // as wall-clock seconds (wallSeconds) on the clock of DTSTART, which starts at startWall;
    // out holds at most cap values in all. COUNT counts DTSTART as the first instance whether
    // or not the rule matches it, and the matching instances after it. Returns the last
    // instance when the COUNT ran out on the way.
    std::optional<qint64> expand(qint64 startWall, qint64 low, qint64 limit, std::vector<qint64> &out,
                                 size_t cap) const;
};

// Whether a series prepared from now on finds the instances of such rules by arithmetic
// (the preset) or walks libical's iterator for every rule: for comparing the two.
[[nodiscard]] bool simpleRuleArithmetic();
void setSimpleRuleArithmetic(bool enabled);

} // namespace velmora
