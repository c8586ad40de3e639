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

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return file.readAll();
}

PlatformFlags flagsFor(const QString &name, bool android = false)
{
    return PlatformFlags::fromNames(name, QString(), android);
}

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT

private slots:
    void counterAdvances_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<qint64>("expected");

        QTest::newRow("first run") << false << QByteArray() << qint64(1);
        QTest::newRow("plain count") << true << QByteArray("41") << qint64(42);
        QTest::newRow("trailing line break") << true << QByteArray("7\n") << qint64(8);
        QTest::newRow("blanks and CRLF around") << true << QByteArray("  12 \r\n") << qint64(13);
        QTest::newRow("zero") << true << QByteArray("0") << qint64(1);
        QTest::newRow("leading zeros") << true << QByteArray("007") << qint64(8);
        QTest::newRow("beyond 32 bits") << true << QByteArray("4294967296") << qint64(4294967297);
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
        QTest::newRow("digits then letters") << QByteArray("12ab");
        QTest::newRow("two numbers") << QByteArray("1 2");
        QTest::newRow("fraction") << QByteArray("1.5");
        QTest::newRow("negative") << QByteArray("-3");
        QTest::newRow("hexadecimal") << QByteArray("0x10");
        // Adding one would wrap to a negative count.
        QTest::newRow("largest count") << QByteArray("9223372036854775807");
        QTest::newRow("too many digits") << QByteArray("99999999999999999999");
    }
    void unusableCounterFails()
    {
        QFETCH(QByteArray, contents);
        const QTemporaryDir folder;
        const QString path = folder.filePath(RUNCOUNT_FILE);
        writeFile(path, contents);

        QVERIFY_THROWS_EXCEPTION(RunCounterError, (void)get_and_inc_run_counter(folder.path()));
        QCOMPARE(readAll(path), contents);
    }

    void unwritableFolderFails()
    {
        const QTemporaryDir parent;
        // Root may write anywhere, so make writing impossible rather than forbidden.
        const QString missingFolder = parent.filePath(QStringLiteral("gone"));
        QVERIFY_THROWS_EXCEPTION(RunCounterError, (void)get_and_inc_run_counter(missingFolder));
        QVERIFY(!QFileInfo::exists(missingFolder));

        QVERIFY(QDir(parent.path()).mkdir(RUNCOUNT_FILE));
        QVERIFY_THROWS_EXCEPTION(RunCounterError, (void)get_and_inc_run_counter(parent.path()));
        QVERIFY(QFileInfo(parent.filePath(RUNCOUNT_FILE)).isDir());
    }

    void emptyFolderMeansCurrentDirectory()
    {
        const QTemporaryDir folder;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        writeFile(RUNCOUNT_FILE, "3");
        const qint64 count = get_and_inc_run_counter(QString());
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(count, qint64(4));
        QCOMPARE(readAll(folder.filePath(RUNCOUNT_FILE)), QByteArray("4"));
    }

    void privateFolderPerPlatform_data()
    {
        QTest::addColumn<QString>("platformName");
        QTest::addColumn<bool>("android");
        QTest::addColumn<bool>("packaged");
        QTest::addColumn<QString>("expected"); // EXE and HOME stand for the context's folders

        QTest::newRow("Linux packaged") << "linux" << false << true << "EXE";
        QTest::newRow("Windows packaged") << "win32" << false << true << "EXE";
        QTest::newRow("Cygwin packaged") << "cygwin" << false << true << "EXE";
        QTest::newRow("macOS packaged") << "darwin" << false << true << "HOME/Library/Velmora";
        QTest::newRow("Linux development") << "linux" << false << false << ".";
        QTest::newRow("Windows development") << "win32" << false << false << ".";
        QTest::newRow("macOS development") << "darwin" << false << false << ".";
        QTest::newRow("Android") << "linux" << true << false << "FILES";
        QTest::newRow("Android packaged") << "linux" << true << true << "FILES";
    }
    void privateFolderPerPlatform()
    {
        QFETCH(QString, platformName);
        QFETCH(bool, android);
        QFETCH(bool, packaged);
        QFETCH(QString, expected);
        const QTemporaryDir root;
        PrivateFolderContext context;
        context.flags = flagsFor(platformName, android);
        context.packaged = packaged;
        context.executableDir = root.filePath(QStringLiteral("exe"));
        context.homeDir = root.filePath(QStringLiteral("home"));
        context.androidFilesDir = root.filePath(QStringLiteral("files"));

        const QString folder = private_folder_for(context);

        QString wanted = expected;
        wanted.replace(QStringLiteral("EXE"), context.executableDir)
            .replace(QStringLiteral("HOME"), context.homeDir)
            .replace(QStringLiteral("FILES"), context.androidFilesDir);
        QCOMPARE(folder, wanted);
    }

    void macOSPackagedRunCreatesFolderUnderLibrary()
    {
        const QTemporaryDir home;
        PrivateFolderContext context;
        context.flags = flagsFor(QStringLiteral("darwin"));
        context.packaged = true;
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

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
