/*
 * Turns bracket markup into Qt rich text or plain text in one scan from left to right. At each "["
 * a shared matcher says whether a tag starts there, how long it is and what replaces it; other
 * text passes on character by character, escaped for rich text. Header tags are a separate step
 * that yields bracket markup, so it has to run before either conversion. Web links are added last,
 * to the finished rich text, and so work on escaped characters.
 */
#include "markup.h"

#include <QRegularExpression>


namespace velmora {

namespace {

struct TagMatch {
    qsizetype length = 0;   // characters consumed, 0 when no tag starts here
    QString html;           // rich-text replacement
    QString plain;          // plain-text replacement (always empty for tags)
};

bool isHexColor(QStringView v)
{
    // A hash and six digits, as in #1565c0. The size test comes first so that the indexing stays
    // in range, also for a short or empty view.
    if (v.size() != 7 || v[0] != QLatin1Char('#'))
        return false;
    for (qsizetype i = 1; i < 7; ++i) {
        const QChar c = v[i];
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex)
            return false;
    }
    return true;
}

// Recognises one of our tags at `pos`; anything else is ordinary text.
TagMatch matchTag(const QString &text, qsizetype pos)
{
    // Fixed tags match exactly, in lower case only. Both span closers give the same HTML, by which
    // the caller recognises them.
    static const struct {
        const char *tag;
        const char *html;
    } simple[] = {
        {"[b]", "<b>"}, {"[/b]", "</b>"}, {"[i]", "<i>"}, {"[/i]", "</i>"},
        {"[u]", "<u>"}, {"[/u]", "</u>"}, {"[/color]", "</span>"}, {"[/size]", "</span>"},
    };
    const QStringView rest = QStringView(text).mid(pos);
    for (const auto &s : simple) {
        const QLatin1String tag(s.tag);
        if (rest.startsWith(tag))
            return {tag.size(), QLatin1String(s.html), {}};
    }
    static const QLatin1String colorOpen("[color=");
    if (rest.startsWith(colorOpen)) {
        const QStringView value = rest.mid(colorOpen.size(), 7);
        // For [color=#1565c0] the prefix takes 7 characters and the value 7, so the bracket is at
        // index 14 and the tag is 15 long. The size test guards that index when the text ends
        // early.
        if (isHexColor(value) && rest.size() > colorOpen.size() + 7 && rest[colorOpen.size() + 7] == QLatin1Char(']'))
            return {colorOpen.size() + 8, QStringLiteral("<span style=\"color:%1\">").arg(value.toString()), {}};
    }
    static const QLatin1String sizeOpen("[size=");
    if (rest.startsWith(sizeOpen)) {
        qsizetype i = sizeOpen.size();
        // At most four digits, and only ASCII ones: isDigit alone also accepts those of other
        // scripts.
        while (i < rest.size() && i < sizeOpen.size() + 4 && rest[i].isDigit() && rest[i].unicode() < 128)
            ++i;
        // A pixel size, optionally written with "px" or "sp" as some texts do.
        const QStringView digits = rest.mid(sizeOpen.size(), i - sizeOpen.size());
        qsizetype end = i;
        if (rest.mid(end).startsWith(QLatin1String("px")) || rest.mid(end).startsWith(QLatin1String("sp")))
            end += 2;
        // [size=20px] has its digits at 6 and 7, end moves from 8 to 10, and the length is 11. A
        // size of 0 becomes 1 and 9999 becomes 400; five digits or none leave the tag as text.
        if (!digits.isEmpty() && end < rest.size() && rest[end] == QLatin1Char(']')) {
            const int px = qBound(1, digits.toInt(), 400);
            return {end + 1, QStringLiteral("<span style=\"font-size:%1px\">").arg(px), {}};
        }
    }
    return {};
}

QString escapeChar(QChar c)
{
    switch (c.unicode()) {
    case '<': return QStringLiteral("&lt;");
    case '>': return QStringLiteral("&gt;");
    case '&': return QStringLiteral("&amp;");
    case '"': return QStringLiteral("&quot;");
    case '\n': return QStringLiteral("<br>");
    default: return QString(c);
    }
}

} // namespace

QString bracketMarkupToRichText(const QString &markup)
{
    QString out;
    out.reserve(markup.size() + markup.size() / 4 + 48);
    // pre-wrap keeps the two blanks after a full stop and runs of blanks in titles.
    out += QLatin1String("<span style=\"white-space:pre-wrap\">");
    // Colour and size spans still open: a closing tag without one is text, so that it can
    // never close the pre-wrap span; those left open close before it.
    int openSpans = 0;
    for (qsizetype pos = 0; pos < markup.size();) {
        const QChar c = markup[pos];
        if (c == QLatin1Char('[')) {
            const TagMatch m = matchTag(markup, pos);
            const bool opensSpan = m.html.startsWith(QLatin1String("<span"));
            const bool closesSpan = m.html == QLatin1String("</span>");
            // A rejected tag falls through, so its "[" is written as text and the scan goes on one
            // character later.
            if (m.length > 0 && !(closesSpan && openSpans == 0)) {
                openSpans += opensSpan ? 1 : closesSpan ? -1 : 0;
                out += m.html;
                pos += m.length;
                continue;
            }
        }
        // Dropped, so that a CR LF pair gives one line break.
        if (c == QLatin1Char('\r')) {
            ++pos;
            continue;
        }
        out += escapeChar(c);
        ++pos;
    }
    for (; openSpans > 0; --openSpans)
        out += QLatin1String("</span>");
    out += QLatin1String("</span>");
    return out;
}

QString bracketMarkupToPlainText(const QString &markup)
{
    QString out;
    out.reserve(markup.size());
    for (qsizetype pos = 0; pos < markup.size();) {
        if (markup[pos] == QLatin1Char('[')) {
            const TagMatch m = matchTag(markup, pos);
            // No spans are counted here, so a closing tag without an opening one is removed as
            // well.
            if (m.length > 0) {
                pos += m.length;
                continue;
            }
        }
        out += markup[pos++];
    }
    return out;
}

QString headerizeTextMarkup(const QString &text, double fontSize, const QString &color)
{
    // Cut to whole numbers, since the size tag takes digits only: a font size of 20 gives 25, 22
    // and 21.
    const QString s1 = QString::number(int(fontSize * 1.25));
    const QString s2 = QString::number(int(fontSize * 1.125));
    const QString s3 = QString::number(int(fontSize * 1.0625));
    QString out = text;
    out.replace(QLatin1String("[H1]"), QStringLiteral("[u][b][color=%1][size=%2]").arg(color, s1));
    out.replace(QLatin1String("[/H1]"), QLatin1String("[/size][/color][/b][/u]"));
    out.replace(QLatin1String("[H2]"), QStringLiteral("[b][color=%1][size=%2]").arg(color, s2));
    out.replace(QLatin1String("[/H2]"), QLatin1String("[/size][/color][/b]"));
    out.replace(QLatin1String("[H3]"), QStringLiteral("[color=%1][size=%2]").arg(color, s3));
    out.replace(QLatin1String("[/H3]"), QLatin1String("[/size][/color]"));
    return out;
}

QString bracketMarkupToRichTextWithWebLinks(const QString &markup)
{
    // Runs on the escaped text: a URL ends at a blank, at an escaped "<", ">" or quote, and
    // before trailing punctuation of the sentence around it.
    static const QRegularExpression url(QStringLiteral(R"((?i)\bhttps?://(?:[^\s<>"'&]|&amp;)+)"));
    const QString rich = bracketMarkupToRichText(markup);
    QString out;
    qsizetype done = 0;
    for (auto it = url.globalMatch(rich); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString link = match.captured();
        qsizetype end = match.capturedEnd();
        // With ")." after a URL, link loses both characters and end goes back two, so they follow
        // the link as plain text.
        while (!link.isEmpty() && QStringLiteral(".,;:!?)]").contains(link.back())) {
            link.chop(1);
            --end;
        }
        out += QStringView(rich).mid(done, match.capturedStart() - done);
        // The captured text is already escaped, so it goes into the attribute and the label as it
        // is.
        out += QStringLiteral("<a href=\"%1\">%1</a>").arg(link);
        done = end;
    }
    out += QStringView(rich).mid(done);
    return out;
}

} // namespace velmora
