/*
 * Turns an event's category into its bar colour. A category from the stored list is parsed as a
 * colour; a name outside the list, or one that is no colour, gets the default. The parser reports
 * failure by an invalid colour, which the caller must test.
 */
#include "colorize.h"

#include "settings/settings.h"

#include <optional>
#include <utility>

namespace velmora {

namespace {

std::optional<int> hexByte(QStringView text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Stricter than toInt, which would also take a sign, as in "+f".
bool isHexDigits(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

} // namespace

Colorize::Colorize(const AppSettings &settings)
    : Colorize(settings.categoryNames(), defaultAccent)
{
}

Colorize::Colorize(QStringList categoryNames, QColor defaultColor)
    : m_categoryNames(std::move(categoryNames)), m_defaultColor(std::move(defaultColor))
{
}

QColor Colorize::colorOfName(const QString &name)
{
    if (name.startsWith(QLatin1Char('#'))) {
        // Written #rrggbb or #rrggbbaa; Qt's own parser would read eight digits as #aarrggbb.
        const QStringView digits = QStringView(name).mid(1);
        if ((digits.size() != 6 && digits.size() != 8) || !isHexDigits(digits))
            return {};
        // Dereferenced untested because isHexDigits has passed the whole string. "#ff000080" gives
        // red 255, green 0, blue 0 and opacity 128.
        const int r = *hexByte(digits.mid(0, 2));
        const int g = *hexByte(digits.mid(2, 2));
        const int b = *hexByte(digits.mid(4, 2));
        const int a = digits.size() == 8 ? *hexByte(digits.mid(6, 2)) : 255;
        return QColor(r, g, b, a);
    }
    // Matches in lower case only: "Black" goes on to Qt's keywords, which ignore case, and becomes
    // #000000 instead of #121212.
    if (name == QLatin1String("black"))
        return QColor(0x12, 0x12, 0x12);
    if (name == QLatin1String("white"))
        return QColor(0xfa, 0xfa, 0xfa);
    // Qt knows the CSS (SVG) colour keywords by name.
    if (name.isEmpty() || !QColor::isValidColorName(name))
        return {};
    return QColor::fromString(name);
}

QColor Colorize::pick_border_color(const QString &calendar, const QString &category) const
{
    Q_UNUSED(calendar);
    if (!category.isEmpty() && m_categoryNames.contains(category)) {
        const QColor named = colorOfName(category);
        // A hand-edited name that is no colour falls back like an unknown category.
        if (named.isValid())
            return named;
    }
    return m_defaultColor;
}

} // namespace velmora
