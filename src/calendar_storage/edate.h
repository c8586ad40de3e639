// One calendar day, the key of the events table.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <compare>
#include <functional>
#include <tuple>

namespace velmora {

class Edate
{
public:
    int month = 0;
    int day = 0;
    int year = 0;

    constexpr Edate() = default;
    constexpr Edate(int monthOfYear, int dayOfMonth, int fourDigitYear)
        : month(monthOfYear), day(dayOfMonth), year(fourDigitYear)
    {
    }

    // The day as the value holds it: no time-zone conversion, the time of day ignored.
    [[nodiscard]] static Edate from_datetime(QDate date) { return Edate(date.month(), date.day(), date.year()); }
    [[nodiscard]] static Edate from_datetime(const QDateTime &moment) { return from_datetime(moment.date()); }

    [[nodiscard]] QDate to_datetime_date() const { return QDate(year, month, day); }
    [[nodiscard]] constexpr std::tuple<int, int, int> as_tuple() const { return {month, day, year}; }
    // "Jan 5, 2026"
    [[nodiscard]] QString as_nice_string() const;
    [[nodiscard]] bool isValid() const { return to_datetime_date().isValid(); }

    friend constexpr bool operator==(const Edate &, const Edate &) = default;
    // Chronological, although as_tuple lists the month first.
    friend constexpr std::strong_ordering operator<=>(const Edate &a, const Edate &b)
    {
        return std::tuple(a.year, a.month, a.day) <=> std::tuple(b.year, b.month, b.day);
    }
};

[[nodiscard]] inline size_t qHash(const Edate &date, size_t seed = 0) noexcept
{
    return qHashMulti(seed, date.month, date.day, date.year);
}

} // namespace velmora

template <>
struct std::hash<velmora::Edate> {
    size_t operator()(const velmora::Edate &date) const noexcept { return velmora::qHash(date); }
};
