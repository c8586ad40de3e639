// The program's bracket markup ([b], [i], [u], [color=#rrggbb], [size=N]) and header tags.
#pragma once

#include <QObject>
#include <QString>

namespace velmora {

// Converts bracket markup to Qt rich text. Everything that is not one of our own tags is
// escaped first, so HTML typed into an event or found in a calendar file shows literally and
// never reaches the rich-text engine as markup. Line breaks and runs of blanks are kept.
[[nodiscard]] QString bracketMarkupToRichText(const QString &markup);

// Removes our bracket tags and leaves the plain text (for accessible names and toasts).
[[nodiscard]] QString bracketMarkupToPlainText(const QString &markup);

// Bracket markup to rich text as above, with every http and https URL made a link. Only for
// the program's own texts (Help, About): nothing from a calendar file may become a link.
[[nodiscard]] QString bracketMarkupToRichTextWithWebLinks(const QString &markup);

// Replaces [H1]..[/H3] by bracket markup sized for the font size and coloured with
// headerColor ("#rrggbb"), which the caller picks for its theme's background.
[[nodiscard]] QString headerizeTextMarkup(const QString &text, double fontSize, const QString &headerColor);

// QML face of the converter, so every label that shows markup goes through the same code.
class Markup : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    Q_INVOKABLE [[nodiscard]] QString toRichText(const QString &markup) const { return bracketMarkupToRichText(markup); }
    Q_INVOKABLE [[nodiscard]] QString toRichTextWithWebLinks(const QString &markup) const
    {
        return bracketMarkupToRichTextWithWebLinks(markup);
    }
    Q_INVOKABLE [[nodiscard]] QString toPlainText(const QString &markup) const { return bracketMarkupToPlainText(markup); }
};

} // namespace velmora
