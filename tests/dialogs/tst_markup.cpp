// Bracket markup to rich text, and header tags to sized markup.
#include "dialogs/markup.h"
#include "dialogs/popupservice.h"

#include <QTest>
#include <cmath>

using namespace velmora;

namespace {

// WCAG 2 contrast ratio of two colours written "#rrggbb".
double contrastRatio(const QString &a, const QString &b)
{
    // Turns "#rrggbb" into relative luminance, from 0 for black to 1 for white. The two hex digits
    // of red, green and blue start at 1, 3 and 5, since the "#" takes position 0. Digits that
    // don't parse count as 0.
    auto luminance = [](const QString &c) {
        auto channel = [&c](int at) {
            const double v = c.mid(at, 2).toInt(nullptr, 16) / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Dividing the lighter by the darker makes the order of the arguments irrelevant. The 0.05
    // keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21, and two equal colours
    // give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Each function ending in _data fills a table for the slot it is named after, and Qt Test runs
// that slot once per row. The slots share no state, so a new case is usually just a new row.
// Expected strings are compared whole, so even a change in the nesting order of the produced tags
// fails a row.
class TestMarkup : public QObject
{
    Q_OBJECT

private slots:
    void richText_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("inner");   // without the pre-wrap span around it
        QTest::newRow("plain") << "Lunch" << "Lunch";
        QTest::newRow("bold italic underline") << "[b]A[/b][i]B[/i][u]C[/u]" << "<b>A</b><i>B</i><u>C</u>";
        QTest::newRow("colour") << "[color=#2299ff]x[/color]" << "<span style=\"color:#2299ff\">x</span>";
        QTest::newRow("size") << "[size=40]x[/size]" << "<span style=\"font-size:40px\">x</span>";
        QTest::newRow("html is text") << "<img src=\"http://evil/x.png\"> & <a href=x>y</a>"
                                      << "&lt;img src=&quot;http://evil/x.png&quot;&gt; &amp; &lt;a href=x&gt;y&lt;/a&gt;";
        // The ampersand itself is escaped, so text that looks like an entity is shown as it was
        // typed and isn't turned into "<".
        QTest::newRow("entity stays literal") << "&lt;" << "&amp;lt;";
        // A "\r\n" pair has to give one <br>, not two.
        QTest::newRow("line breaks") << "a\nb\r\nc" << "a<br>b<br>c";
        QTest::newRow("bad colour is text") << "[color=red]x[/color]" << "[color=red]x[/color]";
        QTest::newRow("close without open is text") << "x[/size][/color]y" << "x[/size][/color]y";
        // A span still open at the end of the text is closed there, so the outer pre-wrap span's
        // own closing tag still matches its opening.
        QTest::newRow("unclosed colour closes") << "[color=#2299ff]x" << "<span style=\"color:#2299ff\">x</span>";
        // Two tags open and three close. The last [/color] finds no open colour span, so it stays
        // as text instead of closing the pre-wrap span.
        QTest::newRow("nested spans") << "[color=#2299ff][size=20]x[/size][/color][/color]"
                                      << "<span style=\"color:#2299ff\"><span style=\"font-size:20px\">x</span></span>[/color]";
        // Extra characters after the six digits make the whole tag plain text, and its quote is
        // escaped, so nothing from the text lands inside a style attribute.
        QTest::newRow("colour injection is text") << "[color=#123456\" onload=x]y" << "[color=#123456&quot; onload=x]y";
        QTest::newRow("bad size is text") << "[size=big]x" << "[size=big]x";
        QTest::newRow("unknown tag is text") << "[url]x[/url]" << "[url]x[/url]";
        QTest::newRow("emoji") << "Party \U0001F389" << "Party \U0001F389";
    }
    void richText()
    {
        QFETCH(QString, markup);
        QFETCH(QString, inner);
        QCOMPARE(bracketMarkupToRichText(markup),
                 QStringLiteral("<span style=\"white-space:pre-wrap\">") + inner + QStringLiteral("</span>"));
    }

    // Only the program's own texts get links, and only for http and https addresses.
    void webLinks_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("inner");
        // The full stop that ends the sentence stays outside the link.
        QTest::newRow("https in a sentence") << "See https://example.org/help." << "See <a href=\"https://example.org/help\">https://example.org/help</a>.";
        // The ampersand must be escaped in both places where the address appears, the href and the
        // visible text.
        QTest::newRow("http with a query") << "http://x.org/?a=1&b=2 ok" << "<a href=\"http://x.org/?a=1&amp;b=2\">http://x.org/?a=1&amp;b=2</a> ok";
        QTest::newRow("ends at an angle bracket") << "https://x.org<b>" << "<a href=\"https://x.org\">https://x.org</a>&lt;b&gt;";
        // The quote ends the address and is escaped after it, so the rest can't become an
        // attribute of the link.
        QTest::newRow("ends at a quote") << "https://x.org\" onclick=y" << "<a href=\"https://x.org\">https://x.org</a>&quot; onclick=y";
        QTest::newRow("other schemes stay text") << "file:///etc/passwd ftp://x.org" << "file:///etc/passwd ftp://x.org";
    }
    void webLinks()
    {
        QFETCH(QString, markup);
        QFETCH(QString, inner);
        QCOMPARE(bracketMarkupToRichTextWithWebLinks(markup),
                 QStringLiteral("<span style=\"white-space:pre-wrap\">") + inner + QStringLiteral("</span>"));
        // The plain converter, which shows calendar texts, makes no link.
        QVERIFY(!bracketMarkupToRichText(markup).contains(QLatin1String("<a ")));
    }

    void plainText()
    {
        // Known tags are dropped and their contents kept. The result isn't HTML, so "<x>" comes
        // through unescaped.
        QCOMPARE(bracketMarkupToPlainText(QStringLiteral("[b]Save[/b] [color=#ff0000]now[/color] <x>")),
                 QStringLiteral("Save now <x>"));
    }

    // The sizes fit 1.25, 1.125 and 1.0625 times the font size, with the fraction cut off and not
    // rounded: 25 gives 31.25, 28.125 and 26.56, so 31, 28 and 26. At 15 the third is 15.94, so H3
    // ends up no larger than the text around it.
    void headers_data()
    {
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<QString>("s1");
        QTest::addColumn<QString>("s2");
        QTest::addColumn<QString>("s3");
        QTest::newRow("32") << 32.0 << "40" << "36" << "34";
        QTest::newRow("25") << 25.0 << "31" << "28" << "26";
        QTest::newRow("40") << 40.0 << "50" << "45" << "42";
        QTest::newRow("15") << 15.0 << "18" << "16" << "15";
    }
    void headers()
    {
        QFETCH(double, fontSize);
        QFETCH(QString, s1);
        QFETCH(QString, s2);
        QFETCH(QString, s3);
        const QString out =
            headerizeTextMarkup(QStringLiteral("[H1]A[/H1][H2]B[/H2][H3]C[/H3]"), fontSize, QStringLiteral("#1565c0"));
        // The levels differ in more than size: H1 is underlined and bold, H2 bold, H3 only
        // coloured.
        QCOMPARE(out, QStringLiteral("[u][b][color=#1565c0][size=%1]A[/size][/color][/b][/u]"
                                     "[b][color=#1565c0][size=%2]B[/size][/color][/b]"
                                     "[color=#1565c0][size=%3]C[/size][/color]")
                          .arg(s1, s2, s3));
    }

    void headerColourFollowsTheTheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QStringList>("backgrounds"); // the screens' and the popups'
        // Material's Dark popups are #424242; the Light ones are white.
        QTest::newRow("Light") << false << "#1565c0" << QStringList{kLightBackground, "#ffffff"};
        QTest::newRow("Dark") << true << "#90caf9" << QStringList{kDarkBackground, "#424242"};
    }
    void headerColourFollowsTheTheme()
    {
        QFETCH(bool, dark);
        QFETCH(QString, colour);
        QFETCH(QStringList, backgrounds);
        PopupService popups;
        popups.setFontSize(16);
        popups.setDarkTheme(dark);
        // The service supplies the size and colour that the free function takes as arguments: 16 *
        // 1.0625 = 17, in the colour of the theme set just above.
        QCOMPARE(popups.headerize_text_markup(QStringLiteral("[H3]x[/H3]")),
                 QStringLiteral("[color=%1][size=17]x[/size][/color]").arg(colour));
        // WCAG asks for at least 4.5 for normal text. The header colour has to reach it on both
        // backgrounds of its theme; #1565c0 on white gives about 5.7.
        for (const QString &background : backgrounds)
            QVERIFY2(contrastRatio(popups.headerColor(), background) >= 4.5, qPrintable(background));
    }

    void unpairedHeadersAreReplacedAsText()
    {
        // Each tag is replaced on its own, without looking for its partner, so a closing tag may
        // come out before any opening one.
        QCOMPARE(headerizeTextMarkup(QStringLiteral("[/H3] x [H3]"), 16, QStringLiteral("#90caf9")),
                 QStringLiteral("[/size][/color] x [color=#90caf9][size=17]"));
    }
};

// The guiless main is enough here, as these tests work on strings and open no window.
QTEST_GUILESS_MAIN(TestMarkup)
#include "tst_markup.moc"
