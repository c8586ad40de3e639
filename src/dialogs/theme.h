// The look of the running program: the Dark or Light style with every colour that follows from
// it, and the font size that all text follows. One object, which the layout binds to as Theme
// and which hands the popups the same style and size.
#pragma once

#include "dialogs/themepalette.h"

#include <QObject>
#include <QString>

namespace velmora {

class PopupService;

class Theme : public QObject
{
    Q_OBJECT
    // "Dark" or "Light".
    Q_PROPERTY(QString style READ style NOTIFY styleChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY styleChanged)
    // The text and contrast colours of the layout.
    Q_PROPERTY(velmora::ThemePalette *palette READ palette CONSTANT)
    // The drawer's entries: text and icons, background, the mark of the current entry.
    Q_PROPERTY(QString menuForeground READ manual_theme_color_fg NOTIFY styleChanged)
    Q_PROPERTY(QString menuBackground READ manual_theme_color_bg NOTIFY styleChanged)
    Q_PROPERTY(QString menuSelection READ manual_theme_color_sel CONSTANT)
    // The month screen's background, which its popups share.
    Q_PROPERTY(QString background READ background NOTIFY styleChanged)
    // Popup title and background; empty leaves Material's own.
    Q_PROPERTY(QString popupTitleColor READ popupTitleColor NOTIFY styleChanged)
    Q_PROPERTY(QString popupBackgroundColor READ popupBackgroundColor NOTIFY styleChanged)
    // The font size in pixels that every text of the layout follows.
    Q_PROPERTY(double dynamic_font_size READ dynamicFontSize NOTIFY dynamicFontSizeChanged)

public:
    // Starts Dark, at the default font size, and keeps `popups` in step from then on.
    explicit Theme(PopupService &popups, QObject *parent = nullptr);

    [[nodiscard]] QString style() const { return m_style; }
    [[nodiscard]] bool dark() const { return m_style == QLatin1String("Dark"); }
    // "Light" is Light; any other name is Dark.
    void setStyle(const QString &style);
    // Dark becomes Light, anything else Dark.
    void toggle();

    [[nodiscard]] ThemePalette *palette() const;
    [[nodiscard]] QString manual_theme_color_fg() const { return ThemePalette::foregroundName(dark()); }
    [[nodiscard]] QString manual_theme_color_bg() const;
    [[nodiscard]] static QString manual_theme_color_sel() { return QStringLiteral("gray"); }
    [[nodiscard]] QString background() const;
    [[nodiscard]] QString popupTitleColor() const;
    [[nodiscard]] QString popupBackgroundColor() const;

    [[nodiscard]] double dynamicFontSize() const { return m_dynamicFontSize; }
    // A size of 0 leaves the size as it is.
    void setFontSize(double size);

signals:
    void styleChanged();
    void dynamicFontSizeChanged();

private:
    PopupService &m_popups;
    QString m_style = QStringLiteral("Dark");
    double m_dynamicFontSize;
};

} // namespace velmora
