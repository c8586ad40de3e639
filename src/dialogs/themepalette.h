// The colours that the layout draws text and marks in, for the Dark and the Light theme, and
// the contrast rules they follow: text at 4.5:1 or more and other marks at 3:1 or more against
// what they are drawn on. The layout binds to these; it picks no colour of its own.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>

namespace velmora {

class ThemePalette : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    // Main text and marks: white on the Dark theme, black on the Light one.
    Q_PROPERTY(QColor foreground READ foreground NOTIFY changed)
    // The month screen's background, which the Event List shares.
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    // Text that carries less weight: day numbers, weekday names, field captions and hints.
    // 4.5:1 or more on every background of its theme, the popups' included.
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    // Main buttons, the focus frame, today's circle.
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    // Text on the accent.
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)
    // Why a typed path was not opened, and the like.
    Q_PROPERTY(QColor errorText READ errorText NOTIFY changed)
    // The outline of a small colour mark (a category swatch) that may match its background.
    Q_PROPERTY(QColor markOutline READ markOutline NOTIFY changed)

public:
    static constexpr double textContrast = 4.5;
    static constexpr double markContrast = 3.0;

    using QObject::QObject;

    void setDark(bool dark);
    [[nodiscard]] bool dark() const { return m_dark; }

    // The name of the main text's colour in a theme; the one place that decides it.
    [[nodiscard]] static QString foregroundName(bool dark);
    [[nodiscard]] QColor foreground() const { return QColor::fromString(foregroundName(m_dark)); }
    [[nodiscard]] QColor background() const;
    [[nodiscard]] QColor secondaryText() const;
    [[nodiscard]] QColor accent() const;
    [[nodiscard]] QColor onAccent() const { return readableOn(accent()); }
    [[nodiscard]] QColor errorText() const;
    [[nodiscard]] QColor markOutline() const { return secondaryText(); }

    // Black or white, whichever stands out more from `background`.
    Q_INVOKABLE [[nodiscard]] static QColor readableOn(const QColor &background);
    // The outline a colour mark needs to reach 3:1 on `background`: the mark's own colour
    // moved towards white on a dark background or black on a light one, just far enough;
    // transparent when the mark stands out by itself. A mark with opacity counts as drawn.
    Q_INVOKABLE [[nodiscard]] static QColor outlineFor(const QColor &mark, const QColor &background);

    // Relative luminance and contrast ratio as WCAG 2 defines them; `over` is a colour with
    // opacity as it shows on an opaque one.
    [[nodiscard]] static double luminance(const QColor &color);
    [[nodiscard]] static QColor over(const QColor &top, const QColor &below);
    [[nodiscard]] static double contrast(const QColor &foreground, const QColor &background);

signals:
    void changed();

private:
    bool m_dark = true;
};

} // namespace velmora
