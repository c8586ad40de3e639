#include "themepalette.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

double linear(double channel)
{
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor mix(const QColor &from, const QColor &to, double share)
{
    const auto at = [share](double a, double b) { return float(a + (b - a) * share); };
    return QColor::fromRgbF(at(from.redF(), to.redF()), at(from.greenF(), to.greenF()), at(from.blueF(), to.blueF()));
}

} // namespace

void ThemePalette::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    emit changed();
}

QString ThemePalette::foregroundName(bool dark)
{
    return dark ? QStringLiteral("white") : QStringLiteral("black");
}

QColor ThemePalette::background() const
{
    return QColor(m_dark ? 0x121212 : 0xfafafa);
}

// Dark: 5.4:1 on the popups' #424242, the lightest background it meets; Light: 5.9:1 on
// #fafafa. Material's own secondary text gave 4.48:1 on the Light month.
QColor ThemePalette::secondaryText() const
{
    return QColor(m_dark ? 0xbdbdbd : 0x616161);
}

// Light blue on the Dark theme, deep blue on the Light one: 5.7:1 or more on every background
// of their theme, and text on them black or white reads at 5.8:1 or more.
QColor ThemePalette::accent() const
{
    return QColor(m_dark ? 0x90caf9 : 0x1565c0);
}

// 4.9:1 on the Dark popups' #424242, 6.2:1 on white.
QColor ThemePalette::errorText() const
{
    return QColor(m_dark ? 0xff9a92 : 0xc62828);
}

QColor ThemePalette::readableOn(const QColor &background)
{
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    return contrast(black, background) >= contrast(white, background) ? black : white;
}

QColor ThemePalette::outlineFor(const QColor &mark, const QColor &background)
{
    const QColor drawn = over(mark, background);
    if (contrast(drawn, background) >= markContrast)
        return Qt::transparent;
    const QColor towards = luminance(background) < 0.18 ? QColor(255, 255, 255) : QColor(0, 0, 0);
    for (int step = 1; step <= 20; ++step) {
        const QColor candidate = mix(drawn, towards, step / 20.0);
        if (contrast(candidate, background) >= markContrast)
            return candidate;
    }
    return towards;
}

double ThemePalette::luminance(const QColor &color)
{
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

QColor ThemePalette::over(const QColor &top, const QColor &below)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)), float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

double ThemePalette::contrast(const QColor &foreground, const QColor &background)
{
    const double a = luminance(over(foreground, background));
    const double b = luminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace velmora
