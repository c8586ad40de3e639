// Bar colours of events from their categories.
#include "month_screen/colorize.h"

#include <QTest>

using namespace velmora;

// Checks that a category gives an event its bar colour when it is in the list handed to Colorize
// and can be read as a colour, and that the accent is used otherwise. pick_data() supplies the
// rows, and pick() builds a new Colorize for each.
class TestColorize : public QObject
{
    Q_OBJECT

    const QColor accent = Colorize::defaultAccent;
    // Being listed is not enough: three entries cannot be read as colours and must fall back to
    // the accent. Blue is a colour but is not listed, so it falls back too.
    const QStringList categories = {QStringLiteral("red"), QStringLiteral("black"), QStringLiteral("white"),
                                    QStringLiteral("green"), QStringLiteral("#00ff0080"), QStringLiteral("#123456"),
                                    QStringLiteral("#12345"), QStringLiteral("#ggggGG"), QStringLiteral("notacolour"),
                                    QStringLiteral("rebeccapurple")};

private slots:
    void pick_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("red") << "red" << QColor(255, 0, 0);
        QTest::newRow("green is the CSS green") << "green" << QColor(0, 128, 0);
        QTest::newRow("black is the dark background") << "black" << QColor(0x12, 0x12, 0x12);
        QTest::newRow("white is the light background") << "white" << QColor(0xfa, 0xfa, 0xfa);
        QTest::newRow("six hex digits") << "#123456" << QColor(0x12, 0x34, 0x56);
        // With opacity last, 80 is the alpha, 128 of 255. Qt's own order puts alpha first and
        // would read a fully clear colour here.
        QTest::newRow("eight hex digits, opacity last") << "#00ff0080" << QColor(0, 255, 0, 0x80);
        QTest::newRow("Red is not a category name") << "Red" << accent;
        QTest::newRow("no category") << "" << accent;
        QTest::newRow("category of another program") << "Meetings" << accent;
        QTest::newRow("a colour that is no category here") << "blue" << accent;
        QTest::newRow("five hex digits") << "#12345" << accent;
        QTest::newRow("not hex") << "#ggggGG" << accent;
        QTest::newRow("hand-edited name that is no colour") << "notacolour" << accent;
    }
    void pick()
    {
        QFETCH(QString, category);
        QFETCH(QColor, expected);
        const Colorize colorize(categories, accent);
        const QColor got = colorize.pick_border_color(QStringLiteral("work.ics"), category);
        // rgba() compares the four 8-bit channels, opacity included.
        QCOMPARE(got.rgba(), expected.rgba());
        // Calendars have no colours of their own.
        QCOMPARE(colorize.pick_border_color(QStringLiteral("home.ics"), category).rgba(), expected.rgba());
    }
};

QTEST_GUILESS_MAIN(TestColorize)
#include "tst_colorize.moc"
