// The colour of an event's bar, from its category.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

namespace velmora {

class AppSettings;

class Colorize
{
public:
    // The accent colour of the Material Blue theme; events without a known category get it.
    static inline const QColor defaultAccent = QColor(0x21, 0x96, 0xf3);

    // Reads the category names from the settings now.
    explicit Colorize(const AppSettings &settings);
    // For code and tests that have the names at hand.
    Colorize(QStringList categoryNames, QColor defaultColor);

    // The calendar plays no part: calendars have no colours of their own.
    [[nodiscard]] QColor pick_border_color(const QString &calendar, const QString &category) const;

    // The colour a category name stands for, or an invalid colour for a name that is none:
    // "#" with 6 or 8 hex digits (opacity last), the two background shades for black and
    // white, else a CSS colour keyword.
    [[nodiscard]] static QColor colorOfName(const QString &name);

    [[nodiscard]] QColor default_color() const { return m_defaultColor; }

private:
    QStringList m_categoryNames;
    QColor m_defaultColor;
};

} // namespace velmora
