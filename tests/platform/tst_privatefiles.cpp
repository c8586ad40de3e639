// The private folder choice and the run counter.
#include "platform/privatefiles.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmora;
using namespace velmora::testing;

namespace {

// A file that cannot be opened yields a marker text instead of an empty array. The row with an
// empty counter file needs that: it expects empty contents afterwards, and a vanished file must
// not pass for an untouched one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return file.readAll();
}

// Android is told by its own flag and not by the name: the Android rows pass "linux" with the flag
// set.
PlatformFlags flagsFor(const QString &name, bool android = false)
{
    return PlatformFlags::fromNames(name, QString(), android);
}

// Sets an environment variable for one scope and restores what was there.
class ScopedEnvironment
{
public:
    // The old state is read in the initializers, before the body overwrites the variable.
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    // Runs on early returns too, so a failed check in a test does not leak the changed variable
    // into the tests after it.
    ~ScopedEnvironment()
    {
        // qgetenv gives an empty array both for an unset and for an empty variable. The separate
        // flag lets an unset one be removed again instead of being left behind as empty.
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time, at a moment of its own.
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; a string literal does.
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};

} // namespace

// Checks two things that work together: which folder a run may write to, and the counter file kept
// in that folder. The folder rules are tested first on a filled-in context, then from a real
// executable folder with its marker files. Files are made in temporary folders, so the rows share
// no state; the process-wide settings a test changes, the current directory and XDG_DATA_HOME, are
// put back.
class TestPrivateFiles : public QObject
{
    Q_OBJECT

private slots:
    void counterAdvances_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<qint64>("expected");

        // No file is written for this row, so its "before" value goes unused; a missing file
        // counts as zero runs.
        QTest::newRow("first run") << false << QByteArray() << qint64(1);
        QTest::newRow("plain count") << true << QByteArray("41") << qint64(42);
        QTest::newRow("trailing line break") << true << QByteArray("7\n") << qint64(8);
        // White space around the number is accepted. Between digits it is not: "1 2" is a row of
        // the failing table.
        QTest::newRow("blanks and CRLF around") << true << QByteArray("  12 \r\n") << qint64(13);
        QTest::newRow("zero") << true << QByteArray("0") << qint64(1);
        QTest::newRow("leading zeros") << true << QByteArray("007") << qint64(8);
        // 4294967296 is 2 to the power of 32, so a count held in 32 bits would fail here.
        QTest::newRow("beyond 32 bits") << true << QByteArray("4294967296") << qint64(4294967297);
        // The last step that fits: adding one gives exactly the largest qint64. The next start
        // would fail, as the row "largest count" below expects.
        QTest::newRow("one below the largest")
            << true << QByteArray("9223372036854775806") << std::numeric_limits<qint64>::max();
    }
    void counterAdvances()
    {
        QFETCH(bool, fileExists);
        QFETCH(QByteArray, before);
        QFETCH(qint64, expected);
        const QTemporaryDir folder;
        const QString path = folder.filePath(RUNCOUNT_FILE);
        if (fileExists)
            writeFile(path, before);

        // The returned count and the stored text must agree, because the next start reads its
        // number from the file. For "7\n" both are 8, and the line break is gone.
        QCOMPARE(get_and_inc_run_counter(folder.path()), expected);
        // Digits only: no sign, no line break.
        QCOMPARE(readAll(path), QByteArray::number(expected));
    }

    void unusableCounterFails_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("only white space") << QByteArray(" \n");
        QTest::newRow("letters") << QByteArray("abc");
        // A parser that stops at the first letter would take this for 12.
        QTest::newRow("digits then letters") << QByteArray("12ab");
        QTest::newRow("two numbers") << QByteArray("1 2");
        QTest::newRow("fraction") << QByteArray("1.5");
        QTest::newRow("negative") << QByteArray("-3");
        // A parser that works out the base from the prefix would read 16 here.
        QTest::newRow("hexadecimal") << QByteArray("0x10");
        // Adding one would wrap to a negative count.
        QTest::newRow("largest count") << QByteArray("9223372036854775807");
        // Twenty digits do not fit into 64 bits, so the conversion itself has to report the
        // overflow.
        QTest::newRow("too many digits") << QByteArray("99999999999999999999");
    }
    void unusableCounterFails()
    {
        QFETCH(QByteArray, contents);
        const QTemporaryDir folder;
        const QString path = folder.filePath(RUNCOUNT_FILE);
        writeFile(path, contents);

        QVERIFY_THROWS_EXCEPTION(RunCounterError, (void)get_and_inc_run_counter(folder.path()));
        // A refused file keeps its bytes, so the failure does not restart the count or destroy
        // what was there.
        QCOMPARE(readAll(path), contents);
    }

    void unwritableFolderFails()
    {
        const QTemporaryDir parent;
        // Root may write anywhere, so make writing impossible rather than forbidden.
        const QString missingFolder = parent.filePath(QStringLiteral("gone"));
        QVERIFY_THROWS_EXCEPTION(RunCounterError, (void)get_and_inc_run_counter(missingFolder));
        // The counter reports the missing folder and does not create it; making folders belongs to
        // the folder choice.
        QVERIFY(!QFileInfo::exists(missingFolder));

        // A folder now has the counter file's name, so the file can be neither read nor written,
        // whatever rights the user has.
        QVERIFY(QDir(parent.path()).mkdir(RUNCOUNT_FILE));
        QVERIFY_THROWS_EXCEPTION(RunCounterError, (void)get_and_inc_run_counter(parent.path()));
        QVERIFY(QFileInfo(parent.filePath(RUNCOUNT_FILE)).isDir());
    }

    void emptyFolderMeansCurrentDirectory()
    {
        const QTemporaryDir folder;
        // The current directory belongs to the whole process, so it is kept for the way back.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        writeFile(RUNCOUNT_FILE, "3");
        const qint64 count = get_and_inc_run_counter(QString());
        // Go back before comparing: a failed QCOMPARE leaves the function at once, and later tests
        // would then run in a folder that has been removed.
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(count, qint64(4));
        QCOMPARE(readAll(folder.filePath(RUNCOUNT_FILE)), QByteArray("4"));
    }

    void privateFolderPerPlatform_data()
    {
        QTest::addColumn<QString>("platformName");
        QTest::addColumn<bool>("android");
        QTest::addColumn<bool>("packaged");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("expected"); // EXE, HOME, FILES, DATA stand for the context's folders

        QTest::newRow("Linux packaged") << "linux" << false << true << false << "EXE";
        QTest::newRow("Windows packaged") << "win32" << false << true << false << "EXE";
        QTest::newRow("Cygwin packaged") << "cygwin" << false << true << false << "EXE";
        // Among the packaged desktop runs, macOS alone writes under the home folder and not beside
        // the executable.
        QTest::newRow("macOS packaged") << "darwin" << false << true << false << "HOME/Library/Velmora";
        QTest::newRow("Linux development") << "linux" << false << false << false << ".";
        QTest::newRow("Windows development") << "win32" << false << false << false << ".";
        QTest::newRow("macOS development") << "darwin" << false << false << false << ".";
        QTest::newRow("Linux installed") << "linux" << false << false << true << "DATA";
        QTest::newRow("Windows installed") << "win32" << false << false << true << "DATA";
        QTest::newRow("macOS installed") << "darwin" << false << false << true << "DATA";
        // An installed tree can carry both markers; its bin folder is still not ours to write.
        QTest::newRow("Linux installed and packaged") << "linux" << false << true << true << "DATA";
        // The Android flag outranks both markers: the three Android rows expect the same folder,
        // packaged or installed or neither.
        QTest::newRow("Android") << "linux" << true << false << false << "FILES";
        QTest::newRow("Android packaged") << "linux" << true << true << false << "FILES";
        QTest::newRow("Android installed") << "linux" << true << false << true << "FILES";
    }
    void privateFolderPerPlatform()
    {
        QFETCH(QString, platformName);
        QFETCH(bool, android);
        QFETCH(bool, packaged);
        QFETCH(bool, installed);
        QFETCH(QString, expected);
        // A real temporary root is needed because the choice can create its folder, as it does for
        // a packaged macOS run.
        const QTemporaryDir root;
        PrivateFolderContext context;
        context.flags = flagsFor(platformName, android);
        context.packaged = packaged;
        context.installed = installed;
        context.executableDir = root.filePath(QStringLiteral("exe"));
        context.homeDir = root.filePath(QStringLiteral("home"));
        context.androidFilesDir = root.filePath(QStringLiteral("files"));
        context.appDataDir = root.filePath(QStringLiteral("data/velmora"));

        const QString folder = private_folder_for(context);

        QString wanted = expected;
        // Puts this run's paths in place of the words: "HOME/Library/Velmora" becomes the
        // temporary home followed by /Library/Velmora. The expected "." holds none of the words
        // and stays as it is.
        wanted.replace(QStringLiteral("EXE"), context.executableDir)
            .replace(QStringLiteral("HOME"), context.homeDir)
            .replace(QStringLiteral("FILES"), context.androidFilesDir)
            .replace(QStringLiteral("DATA"), context.appDataDir);
        QCOMPARE(folder, wanted);
    }

    // The whole chain for a real process: where its executable lies decides the kind of run,
    // and an installed run writes into the user's XDG data folder (injected here), which it
    // creates, and never beside the executable.
    void privateFolderOfExecutable_data()
    {
        QTest::addColumn<QString>("exeFolder");          // relative to a temporary root
        QTest::addColumn<QStringList>("markers");         // marker files made, relative to the root
        QTest::addColumn<QString>("expected");            // ".", EXE or XDG

        // The marker lies in the data folder under the same prefix as bin, here "usr/".
        const QString installedMarker = QStringLiteral("usr/") + INSTALLED_DATA_FOLDER + QLatin1Char('/') + PACKAGED_MARKER_FILE;
        QTest::newRow("build tree") << "build" << QStringList() << ".";
        QTest::newRow("prefix without marker") << "usr/bin" << QStringList() << ".";
        QTest::newRow("installed") << "usr/bin" << QStringList{installedMarker} << "XDG";
        // The prefix comes from the executable's own place: for usr/local/bin the marker is looked
        // for under usr/local, not under usr.
        QTest::newRow("installed under /usr/local")
            << "usr/local/bin" << QStringList{QStringLiteral("usr/local/") + INSTALLED_DATA_FOLDER + QLatin1Char('/') + PACKAGED_MARKER_FILE}
            << "XDG";
        // The data folder of another prefix's layout does not count for an executable elsewhere.
        QTest::newRow("marker but not in bin") << "usr/libexec" << QStringList{installedMarker} << ".";
        // Here the marker lies directly beside the executable, which makes the run packaged and
        // not installed.
        QTest::newRow("unpacked package folder")
            << "Velmora" << QStringList{QStringLiteral("Velmora/") + PACKAGED_MARKER_FILE} << "EXE";
    }
    void privateFolderOfExecutable()
    {
        QFETCH(QString, exeFolder);
        QFETCH(QStringList, markers);
        QFETCH(QString, expected);
        const QTemporaryDir root;
        const QString xdg = root.filePath(QStringLiteral("xdg-data"));
        // Must be set before the context is made below, and stays set until the test ends.
        const ScopedEnvironment xdgDataHome("XDG_DATA_HOME", QFile::encodeName(xdg));
        const QString exeDir = root.filePath(exeFolder);
        QVERIFY(QDir().mkpath(exeDir));
        for (const QString &marker : markers) {
            QVERIFY(QDir().mkpath(QFileInfo(root.filePath(marker)).path()));
            // An empty file will do: the marker counts by being there, not by its contents.
            writeFile(root.filePath(marker), "");
        }

        const QString folder = private_folder_for(private_folder_context(exeDir));
        // The counter runs for the XDG rows alone; for "." it would leave a count file in the
        // directory the tests were started from.
        const qint64 count = expected == QLatin1String("XDG") ? get_and_inc_run_counter(folder) : 0;

        if (expected == QLatin1String("XDG")) {
            QCOMPARE(folder, QDir(xdg).filePath(QCoreApplication::applicationName()));
            QCOMPARE(count, qint64(1));
            QVERIFY(QFileInfo::exists(QDir(folder).filePath(RUNCOUNT_FILE)));
            QVERIFY(!QFileInfo::exists(QDir(exeDir).filePath(RUNCOUNT_FILE)));
        } else {
            QCOMPARE(folder, expected == QLatin1String("EXE") ? exeDir : expected);
            // Runs that are not installed must not even create the user's data folder.
            QVERIFY(!QFileInfo::exists(xdg));
        }
    }

    void macOSPackagedRunCreatesFolderUnderLibrary()
    {
        const QTemporaryDir home;
        PrivateFolderContext context;
        context.flags = flagsFor(QStringLiteral("darwin"));
        context.packaged = true;
        // The home folder is the one path this case needs; the others stay unset.
        context.homeDir = home.path();

        const QString folder = private_folder_for(context);
        QVERIFY(QFileInfo(folder).isDir());
        // The created folder is usable at once.
        QCOMPARE(get_and_inc_run_counter(folder), qint64(1));
        QCOMPARE(private_folder_for(context), folder); // an existing folder is fine too
    }

    void packagedOnlyWithMarker()
    {
        const QTemporaryDir exeDir;
        QVERIFY(!running_as_packaged_executable(exeDir.path()));
        // An empty folder name must answer no, not fall back to some other folder.
        QVERIFY(!running_as_packaged_executable(QString()));
        writeFile(QDir(exeDir.path()).filePath(PACKAGED_MARKER_FILE), "x");
        QVERIFY(running_as_packaged_executable(exeDir.path()));
    }

    void testProcessIsADevelopmentRun()
    {
        // The test binary sits in the build tree, which never carries the install marker.
        QCOMPARE(storage_path_app_private(), QStringLiteral("."));
    }
};

// Creates a QCoreApplication and no GUI, so the tests need no display. The application name
// compared in privateFolderOfExecutable comes from that object.
QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
