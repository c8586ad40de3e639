// Title casing, the headed terms text, the About template and the platform name.
#include "app/abouttext.h"

#include <QTest>

using namespace velmora;

// Qt Test runs a slot once for each row of the slot with the same name plus "_data"; the text in
// newRow names the row in a failure report.
class TestAboutText : public QObject
{
    Q_OBJECT

private slots:
    void titlecase_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("small words") << "LIMITATION OF LIABILITY" << "Limitation of Liability";
        QTest::newRow("terms") << "TERMS OF USE" << "Terms of Use";
        QTest::newRow("and or to") << "RIGHTS AND DUTIES OR TO WHOM" << "Rights and Duties or to Whom";
        // The double blank and the trailing one must survive, which rules out splitting the line
        // into words and joining them with single blanks.
        QTest::newRow("runs of blanks kept") << "NO  WARRANTY " << "No  Warranty ";
        // Only the first character of a blank-separated word is raised. Here that is the digit 3,
        // so "RD" and the "P" after the hyphen both become lower case.
        QTest::newRow("first char upper only") << "3RD-PARTY" << "3rd-party";
    }
    void titlecase()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(velmora::titlecase(line), expected);
    }

    void headedTerms_data()
    {
        QTest::addColumn<QString>("terms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("heading") << "TERMS OF USE\nbody\n" << "[H2]Terms of Use[/H2]\nbody\n";
        // The last line gets a line break even when the input ends without one.
        QTest::newRow("no final break") << "NO WARRANTY\nbody" << "[H2]No Warranty[/H2]\nbody\n";
        // A line with no letters equals its own upper case, so the heading test must also ask for
        // a letter.
        QTest::newRow("dashes and blanks stay") << "-----\n\n" << "-----\n\n";
        QTest::newRow("mixed case stays") << "Terms OF USE\n" << "Terms OF USE\n";
        QTest::newRow("digits with capitals") << "SECTION 2: DATA\n" << "[H2]Section 2: Data[/H2]\n";
        // Needs Unicode case mapping: an ASCII-only conversion would leave the last É a capital.
        QTest::newRow("accented capitals") << "ÉTÉ\n" << "[H2]Été[/H2]\n";
    }
    void headedTerms()
    {
        QFETCH(QString, terms);
        QFETCH(QString, expected);
        QCOMPARE(headedTermsText(terms), expected);
    }

    void aboutTemplate()
    {
        // "%%" stands for one percent sign and must be consumed in the same pass as the
        // placeholders: "%%(VERSION)s" ends as the literal "%(VERSION)s", not as a percent sign
        // and a version.
        const QString filled = fillAboutTemplate(
            QStringLiteral("v%(VERSION)s %(PUBDATE)s %(PLATFORM)s (c) %(COPYYEAR)s 100%% %%(VERSION)s\n%(TERMSOFUSE)s"),
            QStringLiteral("Linux (Debian GNU/Linux 12)"), QStringLiteral("[H2]Terms[/H2]\n"));
        // Version, date and year are not passed in, so this expected text must change along with
        // them.
        QCOMPARE(filled, QStringLiteral("v4.0.0 January 2026 Linux (Debian GNU/Linux 12) (c) 2026 100% %(VERSION)s\n"
                                        "[H2]Terms[/H2]\n"));
    }

    void platformNames_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("distro");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("expected");
        QTest::newRow("linux") << "Linux" << "Debian GNU/Linux" << "12" << "Linux (Debian GNU/Linux 12)";
        // Linux and Android keep only the major number, 24.04 becoming 24 and 14.1 becoming 14,
        // while macOS keeps 14.2 whole.
        QTest::newRow("linux minor dropped") << "Linux" << "Ubuntu" << "24.04" << "Linux (Ubuntu 24)";
        QTest::newRow("linux lookup failed") << "Linux" << "" << "" << "Linux";
        QTest::newRow("android truncated") << "Android" << "" << "14.1" << "Android 14";
        QTest::newRow("windows") << "Windows" << "" << "11" << "Windows 11";
        QTest::newRow("macos") << "macOS" << "" << "14.2" << "macOS 14.2";
        // An unknown system drops its version altogether.
        QTest::newRow("unknown") << "(Unknown)" << "" << "3" << "(Unknown)";
    }
    void platformNames()
    {
        QFETCH(QString, base);
        QFETCH(QString, distro);
        QFETCH(QString, version);
        QFETCH(QString, expected);
        QCOMPARE(platformNameFrom(base, distro, version), expected);
    }

    void runningPlatformIsNamed()
    {
        // Holds only when the test runs on Linux; just the start is compared because the
        // distribution varies by machine.
        QVERIFY(platformName().startsWith(QStringLiteral("Linux")));
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAboutText)
#include "tst_abouttext.moc"
