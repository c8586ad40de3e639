// Calendar file writes and the backups subfolder on PCs.
#include "calendar_storage/pcfiles.h"
#include "common/common.h"
#include "support/testsupport.h"
#include "support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

QStringList names(const QStringList &paths)
{
    QStringList out;
    for (const QString &p : paths)
        out << QFileInfo(p).fileName();
    out.sort();
    return out;
}

} // namespace

class TestPcFiles : public QObject
{
    Q_OBJECT

private slots:
    void backupNames()
    {
        const QDateTime t(QDate(2026, 1, 5), QTime(9, 30, 12));
        QCOMPARE(backupNameFor(QStringLiteral("work.ics"), t), QStringLiteral("date260105-time093012--work.ics"));
        // The longest new name still has its backup under the file-name limit, unchanged.
        const QString longest = QString(kMaxCalendarNameBytes - 4, QLatin1Char('w')) + QStringLiteral(".ics");
        QCOMPARE(backupNameFor(longest, t), QStringLiteral("date260105-time093012--") + longest);
        // Longer names, from elsewhere, get a backup name that fits, cut between whole characters.
        for (const QString &stem : {QString(251, QLatin1Char('a')), QString(125, QChar(0xe9)),
                                    QString(62, QChar(0x6771)) + QStringLiteral("\U0001F600").repeated(15)}) {
            const QString name = stem + QStringLiteral(".ics");
            const QString backup = backupNameFor(name, t);
            QVERIFY2(backup.toUtf8().size() <= kMaxFileNameBytes, qPrintable(QString::number(backup.toUtf8().size())));
            QCOMPARE(QString::fromUtf8(backup.toUtf8()), backup);
            QVERIFY(!backup.contains(QChar::ReplacementCharacter));
            QVERIFY(backup.endsWith(ICS_FILE_EXTENSION));
            QVERIFY(isBackupOf(backup, name));
        }
    }

    void backupMatching_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<bool>("matches");
        QTest::newRow("own") << "date260105-time093012--a.ics" << "a.ics" << true;
        QTest::newRow("other calendar ending alike") << "date260105-time093012--b--a.ics" << "a.ics" << false;
        QTest::newRow("longer name is its own") << "date260105-time093012--b--a.ics" << "b--a.ics" << true;
        QTest::newRow("glob chars are literal") << "date260105-time093012--x.ics" << "[x].ics" << false;
        QTest::newRow("glob chars own") << "date260105-time093012--[x]*.ics" << "[x]*.ics" << true;
        QTest::newRow("letters in time") << "date2601aa-time093012--a.ics" << "a.ics" << false;
        QTest::newRow("case differs") << "date260105-time093012--A.ics" << "a.ics" << false;
        QTest::newRow("suffix") << "date260105-time093012--a.ics.tmp" << "a.ics" << false;
        const QDateTime t(QDate(2026, 1, 5), QTime(9, 30, 12));
        const QString longA = QString(246, QLatin1Char('a')) + QStringLiteral(".ics");
        const QString longB = QString(245, QLatin1Char('a')) + QStringLiteral("b.ics");
        QTest::newRow("long name own") << backupNameFor(longA, t) << longA << true;
        QTest::newRow("long name, same start") << backupNameFor(longA, t) << longB << false;
        const QString cutForm = backupNameFor(longA, t).mid(23);
        QTest::newRow("long name, its cut form") << backupNameFor(longA, t) << cutForm << false;
        QTest::newRow("cut form's own") << backupNameFor(cutForm, t) << cutForm << true;
    }
    void backupMatching()
    {
        QFETCH(QString, entry);
        QFETCH(QString, calendar);
        QFETCH(bool, matches);
        QCOMPARE(isBackupOf(entry, calendar), matches);
    }

    void pruning_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("maxbackups");
        QTest::addColumn<int>("pruned");
        QTest::newRow("25 of 30") << 30 << 25 << 6;
        QTest::newRow("1") << 4 << 1 << 4;
        QTest::newRow("0 acts as 1") << 4 << 0 << 4;
        QTest::newRow("negative acts as 1") << 2 << -5 << 2;
        QTest::newRow("room left") << 3 << 25 << 0;
    }
    void pruning()
    {
        QFETCH(int, existing);
        QFETCH(int, maxbackups);
        QFETCH(int, pruned);
        QStringList backups;
        for (int i = 0; i < existing; ++i)
            backups << QStringLiteral("/b/date2601%1-time000000--w.ics").arg(i + 10, 2, 10, QLatin1Char('0'));
        std::reverse(backups.begin(), backups.end());
        std::swap(backups[0], backups[backups.size() / 2]);   // listing order is arbitrary
        const QStringList gone = backupsToPrune(backups, maxbackups);
        QCOMPARE(gone.size(), pruned);
        // The oldest go: every survivor is newer than every pruned one.
        for (const QString &g : gone)
            for (const QString &b : backups)
                if (!gone.contains(b))
                    QVERIFY(QFileInfo(b).fileName() > QFileInfo(g).fileName());
    }

    void globListsOnlyOwnBackups()
    {
        QTemporaryDir dir;
        const QString sub = backups_get_subfolder(dir.path());
        QCOMPARE(sub, QDir(dir.path()).filePath(BACKUPS_SUBDIR_NAME));
        for (const char *n : {"date260105-time093012--a.ics", "date260106-time093012--a.ics",
                              "date260105-time093012--b--a.ics", "notes.txt"})
            writeFile(QDir(sub).filePath(QString::fromLatin1(n)), "x");
        QCOMPARE(names(backups_glob_dir(sub, QStringLiteral("a.ics"))),
                 QStringList({QStringLiteral("date260105-time093012--a.ics"), QStringLiteral("date260106-time093012--a.ics")}));
        QCOMPARE(names(backups_glob_dir(sub, QStringLiteral("b--a.ics"))),
                 QStringList{QStringLiteral("date260105-time093012--b--a.ics")});
    }

    void backupsFolderThatIsAFile()
    {
        QTemporaryDir dir;
        writeFile(QDir(dir.path()).filePath(BACKUPS_SUBDIR_NAME), "not a folder");
        QCOMPARE(backups_get_subfolder(dir.path()), QString());
        QVERIFY(QFileInfo(QDir(dir.path()).filePath(BACKUPS_SUBDIR_NAME)).isFile());
    }

    void backupCopiesBytesPermissionsAndTimes()
    {
        QTemporaryDir dir;
        const QString cal = QDir(dir.path()).filePath(QStringLiteral("work.ics"));
        writeFile(cal, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
        QVERIFY(QFile::setPermissions(cal, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QDateTime old(QDate(2024, 2, 29), QTime(8, 15, 30), Qt::UTC);
        {
            QFile f(cal);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
            QVERIFY(f.setFileTime(old.addSecs(60), QFileDevice::FileAccessTime));
        }
        const QString sub = backups_get_subfolder(dir.path());
        backups_backup_file(dir.path(), QStringLiteral("work.ics"), sub, QStringLiteral("date260105-time093012--work.ics"));
        const QString copy = QDir(sub).filePath(QStringLiteral("date260105-time093012--work.ics"));
        const QFileInfo info(copy);
        QCOMPARE(info.permissions(), QFileInfo(cal).permissions());
        QCOMPARE(info.lastModified().toUTC(), old);
        QCOMPARE(info.lastRead().toUTC(), old.addSecs(60));
        QCOMPARE(readFile(copy), readFile(cal));

        // A calendar that has no file yet has nothing to back up, and that is no failure.
        backups_backup_file(dir.path(), QStringLiteral("new.ics"), sub, QStringLiteral("date260105-time093012--new.ics"));
        QVERIFY(!QFileInfo::exists(QDir(sub).filePath(QStringLiteral("date260105-time093012--new.ics"))));
        QVERIFY_THROWS_EXCEPTION(FileOpError, backups_remove_file(QDir(sub).filePath(QStringLiteral("missing"))));
    }

    void saveReplacesAndKeepsPermissions()
    {
        QTemporaryDir dir;
        const QString cal = QDir(dir.path()).filePath(QStringLiteral("home.ics"));
        save_one_ics_file(QStringLiteral("home.ics"), dir.path(), "first");
        QCOMPARE(readFile(cal), QByteArray("first"));
        QVERIFY(QFile::setPermissions(cal, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        save_one_ics_file(QStringLiteral("home.ics"), dir.path(), "second");
        QCOMPARE(readFile(cal), QByteArray("second"));
        QCOMPARE(QFileInfo(cal).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("home.ics")});   // no leftovers
    }

    void saveRefusesReadOnlyFileAndFolder()
    {
        if (ranAsUnprivilegedUser())
            return;
        QTemporaryDir dir;
        const QString cal = QDir(dir.path()).filePath(QStringLiteral("home.ics"));
        writeFile(cal, "old");
        QVERIFY(QFile::setPermissions(cal, QFile::ReadOwner));
        QVERIFY_THROWS_EXCEPTION(FileOpError, save_one_ics_file(QStringLiteral("home.ics"), dir.path(), "new"));
        QCOMPARE(readFile(cal), QByteArray("old"));

        QTemporaryDir roDir;
        QVERIFY(QFile::setPermissions(roDir.path(), QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY_THROWS_EXCEPTION(FileOpError, save_one_ics_file(QStringLiteral("x.ics"), roDir.path(), "new"));
        QFile::setPermissions(roDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void readOnlyFileRefusedEvenForRoot()
    {
        // Permission bits are checked before the rename, so even root does not replace a
        // calendar that its owner made read-only.
        QTemporaryDir dir;
        const QString cal = QDir(dir.path()).filePath(QStringLiteral("home.ics"));
        writeFile(cal, "old");
        QVERIFY(QFile::setPermissions(cal, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY_THROWS_EXCEPTION(FileOpError, save_one_ics_file(QStringLiteral("home.ics"), dir.path(), "new"));
        QCOMPARE(readFile(cal), QByteArray("old"));
    }

    // Kill a writer at random moments: the file is always the old or the new calendar, whole.
    void killedSaveLeavesOldOrNew()
    {
        QTemporaryDir dir;
        const QByteArray oldText = QByteArray("BEGIN:VCALENDAR\r\n") + QByteArray(4 << 20, 'a') + "END:VCALENDAR\r\n";
        const QByteArray newText = QByteArray("BEGIN:VCALENDAR\r\n") + QByteArray(5 << 20, 'b') + "END:VCALENDAR\r\n";
        QRandomGenerator rng(20261214);
        for (int round = 0; round < 30; ++round) {
            save_one_ics_file(QStringLiteral("big.ics"), dir.path(), oldText);
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                try {
                    for (;;)
                        save_one_ics_file(QStringLiteral("big.ics"), dir.path(), newText);
                } catch (...) {
                }
                ::_exit(0);
            }
            // Deliberate: a random moment for the kill, so that it lands at every stage of a save.
            ::usleep(useconds_t(rng.bounded(1000, 40000)));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            const QByteArray now = readFile(QDir(dir.path()).filePath(QStringLiteral("big.ics")));
            QVERIFY2(now == oldText || now == newText, qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(now.size())));
        }
    }
};

QTEST_GUILESS_MAIN(TestPcFiles)
#include "tst_pcfiles.moc"
