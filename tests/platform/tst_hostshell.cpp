// The host shell's launches with recorders in place of the real programs: one folder is one
// argument whatever it holds, the WSL conversions, the refused link schemes.
#include "common/popupinterface.h"
#include "platform/hostshell.h"
#include "support/simulatedandroid.h"

#include <QTemporaryDir>

#include <QTest>

using namespace velmora;

namespace {

// Checks what a host shell would start, convert or open without running any program. Recorders
// replaces the shell's three function hooks, and RecordingPopups collects the messages meant for
// the user. Each test builds a shell for one set of platform flags, attaches the recorders before
// the first call, then compares the recorded programs and arguments. The hooks point back into the
// recorder, so it must outlive every call made through the shell.
struct RecordingPopups : PopupInterface {
    QStringList messages;
    void info_message(const QString &pmsg, bool, bool, std::function<void()>) override { messages << pmsg; }
    void choice_message(const QString &pmsg, const QString &, std::function<void()>, const QString &) override
    {
        messages << pmsg;
    }
    QObject *postBusyPopup(const QString &, const QString &) override { return nullptr; }
    void finalizeBusyPopup(QObject *) override {}
};

struct Call {
    QString program;
    QStringList arguments;
};

// The two result fields are read when a hook runs, not when it is attached, so a test may set them
// before or after attach.
struct Recorders {
    QList<Call> launched;
    QList<Call> converted;
    QStringList opened;
    bool launchSucceeds = true;
    QString conversionOutput;

    void attach(HostShell &shell)
    {
        shell.launcher = [this](const QString &program, const QStringList &arguments) {
            launched.append({program, arguments});
            return launchSucceeds;
        };
        shell.converter = [this](const QString &program, const QStringList &arguments) {
            converted.append({program, arguments});
            return conversionOutput;
        };
        shell.urlOpener = [this](const QString &url) {
            opened << url;
            return true;
        };
    }
};

// GCC in its GNU modes predefines the plain word linux as a macro, so the underscore keeps the
// name usable.
PlatformFlags linux_() { PlatformFlags f; f.RunningOnLinux = true; return f; }
// WSL2 is a Linux with one more flag, so both are set, and code that asks only for Linux applies
// there too.
PlatformFlags wsl2() { PlatformFlags f; f.RunningOnLinux = true; f.RunningOnWSL2 = true; return f; }
PlatformFlags windows() { PlatformFlags f; f.RunningOnWindows = true; return f; }
PlatformFlags android() { PlatformFlags f; f.RunningOnAndroid = true; return f; }

} // namespace

// Lets PlatformFlags travel through a QTest data column. The macro has to stand outside any
// namespace, name the type in full and come before the first use.
Q_DECLARE_METATYPE(velmora::PlatformFlags)

class TestHostShell : public QObject
{
    Q_OBJECT

private slots:
    void folderIsOneArgument_data()
    {
        QTest::addColumn<QString>("folder");
        // A shell would split this at the blanks, expand $HOME and run the part after the
        // semicolon. Passed as one element of an argument list, it stays a single folder name.
        QTest::newRow("blanks, quotes and a dollar sign") << R"(/home/me/My "cal" 'files' $HOME; rm -rf x)";
        QTest::newRow("plain") << "/home/me/cals";
    }
    void folderIsOneArgument()
    {
        QFETCH(QString, folder);
        RecordingPopups popups;
        HostShell shell(popups, linux_());
        Recorders rec;
        rec.attach(shell);
        shell.launch_file_explorer(folder);
        // The count comes first: QCOMPARE returns on a mismatch, so the index below is not reached
        // with an empty list.
        QCOMPARE(rec.launched.size(), 1);
        QCOMPARE(rec.launched[0].program, QStringLiteral("xdg-open"));
        QCOMPARE(rec.launched[0].arguments, QStringList{folder});
        QVERIFY(rec.converted.isEmpty());
        QVERIFY(popups.messages.isEmpty());
    }

    void wslConversions_data()
    {
        QTest::addColumn<PlatformFlags>("flags");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("conversion");
        QTest::addColumn<QString>("opened");
        // The converter's output ends in a newline, which must not become part of the path.
        QTest::newRow("WSL2, Windows path") << wsl2() << R"(C:\Users\me\cals)" << "/mnt/c/Users/me/cals\n"
                                             << QStringList{"wslpath", R"(C:\Users\me\cals)"} << "/mnt/c/Users/me/cals";
        // A small drive letter with forward slashes still counts as a Windows path.
        QTest::newRow("WSL2, drive in small letters") << wsl2() << "d:/cals" << "/mnt/d/cals"
                                                       << QStringList{"wslpath", "d:/cals"} << "/mnt/d/cals";
        // If the converter were called by mistake, its text "unused" would turn up as the folder
        // and fail the row.
        QTest::newRow("WSL2, Linux path unchanged") << wsl2() << "/home/me/cals" << "unused" << QStringList{}
                                                     << "/home/me/cals";
        // Empty output means the conversion failed, and the folder is then used as it was given.
        QTest::newRow("WSL2, failed conversion keeps the folder") << wsl2() << R"(C:\cals)" << ""
                                                                   << QStringList{"wslpath", R"(C:\cals)"} << R"(C:\cals)";
        // The opposite direction: Windows runs wslpath through the wsl program, with -w asking for
        // a Windows path. Here the line end to remove is two characters, CR and LF.
        QTest::newRow("Windows, Linux path") << windows() << "/home/me/cals" << "\\\\wsl$\\Debian\\home\\me\\cals\r\n"
                                              << QStringList{"wsl", "wslpath", "-w", "/home/me/cals"}
                                              << "\\\\wsl$\\Debian\\home\\me\\cals";
    }
    void wslConversions()
    {
        QFETCH(PlatformFlags, flags);
        QFETCH(QString, folder);
        QFETCH(QString, output);
        QFETCH(QStringList, conversion);
        QFETCH(QString, opened);
        RecordingPopups popups;
        HostShell shell(popups, flags);
        Recorders rec;
        rec.conversionOutput = output;
        rec.attach(shell);
        // Asks for the converted folder alone, so no launch takes place in this test.
        QCOMPARE(shell.hostFolder(folder), opened);
        if (conversion.isEmpty()) {
            QVERIFY(rec.converted.isEmpty());
        } else {
            QCOMPARE(rec.converted.size(), 1);
            // Program and arguments are joined into one list, so a single column can describe the
            // whole command line.
            QCOMPARE(QStringList{rec.converted[0].program} + rec.converted[0].arguments, conversion);
        }
    }

    void failedStartSaysSo()
    {
        RecordingPopups popups;
        HostShell shell(popups, linux_());
        Recorders rec;
        rec.launchSucceeds = false;
        rec.attach(shell);
        shell.launch_file_explorer(QStringLiteral("/nowhere/cals"));
        QCOMPARE(popups.messages, QStringList{QStringLiteral("Cannot explore /nowhere/cals")});
        // An empty folder starts nothing: the count stays at 1 from the failed launch before,
        // which was recorded although it reported failure.
        shell.launch_file_explorer(QString());
        QCOMPARE(rec.launched.size(), 1);
    }

    void androidShowsTheFolderInTheDocumentPicker()
    {
        RecordingPopups popups;
        HostShell shell(popups, android());
        Recorders rec;
        rec.attach(shell);
        QTemporaryDir device;
        testing::SimulatedAndroid host(device.path());
        // On Android the shell works through this host pointer, so it is set before the call.
        shell.android = &host;
        const QString uri = testing::SimulatedAndroid::treeUriOf(QStringLiteral("My Calendars"));
        shell.launch_file_explorer(uri);
        // The intent asks for an openable document of type text/calendar, and the folder's URI is
        // handed over unchanged in the last field.
        const AndroidIntent picker{AndroidApi::ACTION_GET_CONTENT, QString(), AndroidApi::CATEGORY_OPENABLE,
                                   QStringLiteral("text/calendar"), uri};
        QCOMPARE(host.startedIntents.size(), 1);
        QVERIFY(host.startedIntents.at(0) == picker);
        // The Android path must bypass all three hooks, the link opener included.
        QVERIFY(rec.launched.isEmpty() && rec.converted.isEmpty() && rec.opened.isEmpty());
        QVERIFY(popups.messages.isEmpty());
    }

    void onlyWebLinksOpen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.org/help" << true;
        QTest::newRow("http") << "http://example.org" << true;
        // Schemes are compared without regard to case, as URLs define them.
        QTest::newRow("capital scheme") << "HTTPS://example.org" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // A bare host name is refused, not completed with a scheme.
        QTest::newRow("no scheme") << "example.org" << false;
    }
    void onlyWebLinksOpen()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        RecordingPopups popups;
        HostShell shell(popups, linux_());
        Recorders rec;
        rec.attach(shell);
        QCOMPARE(shell.open_web_page(url), opens);
        // The return value alone is not enough: a refused link must also never reach the opener.
        QCOMPARE(rec.opened.size(), opens ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestHostShell)
#include "tst_hostshell.moc"
