#include "edate.h"

#include <array>

namespace velmora {

QString Edate::as_nice_string() const
{
    // English whatever the locale: the dialogs show these abbreviations on every device.
    static constexpr std::array<const char *, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QString monthName = (month >= 1 && month <= 12) ? QString::fromLatin1(kMonths[size_t(month - 1)])
                                                          : QString::number(month);
    return QStringLiteral("%1 %2, %3").arg(monthName).arg(day).arg(year, 4, 10, QLatin1Char('0'));
}

} // namespace velmora
