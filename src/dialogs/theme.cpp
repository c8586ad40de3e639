/*
 * Holds the style and the font size and hands a new value to the popup service before emitting its
 * signal. That order matters: the background and popup colours are read back from the service, so
 * a binding that wakes on styleChanged must find the new style there already.
 */
#include "theme.h"

#include "common/common.h"
#include "dialogs/popupservice.h"

namespace velmora {

Theme::Theme(PopupService &popups, QObject *parent)
    : QObject(parent), m_popups(popups), m_dynamicFontSize(FONT_SIZE_DEFAULT)
{
    m_popups.setFontSize(m_dynamicFontSize);
    m_popups.setDarkTheme(dark());
}

void Theme::setStyle(const QString &style)
{
    // Normalised before the comparison, so an unknown name such as "Blue" counts as Dark and emits
    // nothing while Dark is current.
    const QString s = style == QLatin1String("Light") ? QStringLiteral("Light") : QStringLiteral("Dark");
    if (s == m_style)
        return;
    m_style = s;
    m_popups.setDarkTheme(dark());
    emit styleChanged();
}

void Theme::toggle()
{
    setStyle(dark() ? QStringLiteral("Light") : QStringLiteral("Dark"));
}

ThemePalette *Theme::palette() const
{
    return m_popups.palette();
}

QString Theme::manual_theme_color_bg() const
{
    return dark() ? QStringLiteral("#212121") : QStringLiteral("white");
}

QString Theme::background() const
{
    return m_popups.themeBackground();
}

QString Theme::popupTitleColor() const
{
    return m_popups.themeForPopup().titleColor;
}

QString Theme::popupBackgroundColor() const
{
    return m_popups.themeForPopup().backgroundColor;
}

void Theme::setFontSize(double size)
{
    if (size == 0 || size == m_dynamicFontSize)
        return;
    m_dynamicFontSize = size;
    m_popups.setFontSize(size);
    emit dynamicFontSizeChanged();
}

} // namespace velmora
