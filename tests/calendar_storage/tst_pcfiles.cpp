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
#include <QScopeGuard>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// A small tmpfs of its own, unmounted when it goes (root only).
struct SmallDisk {
    // The destructor body runs before its members are destroyed, so the tmpfs is off this folder
    // before QTemporaryDir deletes it.
    QTemporaryDir dir;
    bool mounted = false;
    explicit SmallDisk(qint64 bytes)
    {
        // The mount is tried only if the temporary folder exists. A failure leaves mounted false
        // instead of throwing, so a test has to check it before it fills what would otherwise be
        // the host's own disk.
        mounted = dir.isValid()
            && ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0,
                       QByteArray("size=" + QByteArray::number(bytes)).constData())
                == 0;
    }
    ~SmallDisk()
    {
        // MNT_DETACH takes the mount out of the tree at once, even if something on it is still
        // open. A plain unmount would fail as busy there and leave the tmpfs behind.
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    [[nodiscard]] QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    [[nodiscard]] qint64 freeBytes() const
    {
        // f_bavail counts blocks of f_frsize bytes, so the product is in bytes. A failed call
        // gives -1, which is not a size to calculate with.
        struct statvfs st {};
        return ::statvfs(QFile::encodeName(dir.path()).constData(), &st) == 0 ? qint64(st.f_bavail) * qint64(st.f_frsize) : -1;
    }
};

// Sets or clears the immutable flag (a folder that takes no new files, even for root).
bool setImmutable(const QString &path, bool immutable)
{
    // The flag ioctls work on an open descriptor, and O_RDONLY is enough for a folder. O_DIRECTORY
    // makes the open fail if the path is something else.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // The present flags are read first so that only the immutable bit changes. Writing that bit
    // alone would clear the other flags of the folder.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    // The write is skipped when the read failed, because flags would then hold nothing that came
    // from the folder.
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// The calendar-like bytes of a given size.
QByteArray calendarOfSize(qsizetype size, char fill)
{
    // Head and tail take 17 and 15 bytes, so size has to be at least 32 to be met exactly. For 600
    // * 1024 = 614400 bytes the filler is 614368.
    const QByteArray head = "BEGIN:VCALENDAR\r\n";
    const QByteArray tail = "END:VCALENDAR\r\n";
    return head + QByteArray(size - head.size() - tail.size(), fill) + tail;
}

// Reduces paths to sorted file names, so that comparisons depend neither on the temporary folder
// nor on the order of a listing.
QStringList names(const QStringList &paths)
{
    QStringList out;
    for (const QString &p : paths)
        out << QFileInfo(p).fileName();
    out.sort();
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. Tests that touch the disk make their own temporary
// folders, so none relies on files left by another. Those that need root for mounts or ownership
// skip themselves otherwise.
class TestPcFiles : public QObject
{
    Q_OBJECT

private slots:
    void backupNames()
    {
        // 5 January 2026, 09:30:12 becomes date260105-time093012: two digits per part,
        // zero-padded, so that sorting the names as text also sorts them by time.
        const QDateTime t(QDate(2026, 1, 5), QTime(9, 30, 12));
        QCOMPARE(backupNameFor(QStringLiteral("work.ics"), t), QStringLiteral("date260105-time093012--work.ics"));
        // The longest new name still has its backup under the file-name limit, unchanged.
        const QString longest = QString(kMaxCalendarNameBytes - 4, QLatin1Char('w')) + QStringLiteral(".ics");
        QCOMPARE(backupNameFor(longest, t), QStringLiteral("date260105-time093012--") + longest);
        // Longer names, from elsewhere, get a backup name that fits, cut between whole characters.
        for (const QString &stem : {QString(251, QLatin1Char('a')), QString(125, QChar(0xe9)),
                                    QString(62, QChar(0x6771)) + QStringLiteral("\U0001F600").repeated(15)}) {
            // The three names take 255, 254 and 250 bytes in UTF-8, from letters of one, two,
            // three and four bytes. The 23-character prefix would bring them to 278, 277 and 273,
            // so byte counts and character counts must not be confused.
            const QString name = stem + QStringLiteral(".ics");
            const QString backup = backupNameFor(name, t);
            QVERIFY2(backup.toUtf8().size() <= kMaxFileNameBytes, qPrintable(QString::number(backup.toUtf8().size())));
            // A cut through the middle of an emoji's surrogate pair would leave half a character,
            // which UTF-8 cannot carry, so the round trip would give a different string.
            QCOMPARE(QString::fromUtf8(backup.toUtf8()), backup);
            // The round trip alone would miss a cut made on UTF-8 bytes: the broken sequence would
            // already have been decoded to U+FFFD, which survives the trip unchanged.
            QVERIFY(!backup.contains(QChar::ReplacementCharacter));
            QVERIFY(backup.endsWith(ICS_FILE_EXTENSION));
            // Even a shortened backup must still be recognised from the full calendar name, or it
            // would drop out of listing and pruning.
            QVERIFY(isBackupOf(backup, name));
        }
    }

    void backupMatching_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<bool>("matches");
        QTest::newRow("own") << "date260105-time093012--a.ics" << "a.ics" << true;
        // The entry does end in "--a.ics", but everything after the 23-character prefix is the
        // name, here "b--a.ics". A test of the ending alone would hand one calendar's backups to
        // another.
        QTest::newRow("other calendar ending alike") << "date260105-time093012--b--a.ics" << "a.ics" << false;
        QTest::newRow("longer name is its own") << "date260105-time093012--b--a.ics" << "b--a.ics" << true;
        // Read as a pattern, "[x].ics" would match "x.ics"; the name has to be compared letter by
        // letter.
        QTest::newRow("glob chars are literal") << "date260105-time093012--x.ics" << "[x].ics" << false;
        QTest::newRow("glob chars own") << "date260105-time093012--[x]*.ics" << "[x]*.ics" << true;
        QTest::newRow("letters in time") << "date2601aa-time093012--a.ics" << "a.ics" << false;
        QTest::newRow("case differs") << "date260105-time093012--A.ics" << "a.ics" << false;
        QTest::newRow("suffix") << "date260105-time093012--a.ics.tmp" << "a.ics" << false;
        const QDateTime t(QDate(2026, 1, 5), QTime(9, 30, 12));
        // Both names have 250 characters and share the first 245, so a shortened backup that kept
        // only the beginning would fit either calendar.
        const QString longA = QString(246, QLatin1Char('a')) + QStringLiteral(".ics");
        const QString longB = QString(245, QLatin1Char('a')) + QStringLiteral("b.ics");
        QTest::newRow("long name own") << backupNameFor(longA, t) << longA << true;
        QTest::newRow("long name, same start") << backupNameFor(longA, t) << longB << false;
        // Dropping the 23-character prefix leaves the shortened name, which could itself be the
        // name of a calendar.
        const QString cutForm = backupNameFor(longA, t).mid(23);
        // Here the entry is literally the prefix followed by the calendar's name, and still must
        // not match, since it belongs to longA.
        QTest::newRow("long name, its cut form") << backupNameFor(longA, t) << cutForm << false;
        // Together with the row above, this requires the backup of cutForm to be named differently
        // from the backup of longA, although both were made at the same time. Otherwise one entry
        // would have to both match and not match.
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
        // Pruning makes room for the backup about to be added: of 30, only 24 may stay for a limit
        // of 25, so 6 go.
        QTest::newRow("25 of 30") << 30 << 25 << 6;
        QTest::newRow("1") << 4 << 1 << 4;
        // A limit of 1 keeps no old backup, as the new one takes the only place. Zero and negative
        // limits give the same result, so all existing ones go.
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
        // Days run from 10 upwards, two digits each, so text order is number order. With 30
        // entries they reach 39, which is no real date, but only the order matters. No such files
        // are created, so the choice has to come from the names.
        for (int i = 0; i < existing; ++i)
            backups << QStringLiteral("/b/date2601%1-time000000--w.ics").arg(i + 10, 2, 10, QLatin1Char('0'));
        std::reverse(backups.begin(), backups.end());
        // Four entries go from 10, 11, 12, 13 through 13, 12, 11, 10 to 11, 12, 13, 10, so taking
        // from either end of the list would prune the wrong ones. The swap needs at least one
        // entry, which every row has.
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
        // The files below are written straight into the returned folder, which nothing else in
        // this test creates.
        const QString sub = backups_get_subfolder(dir.path());
        QCOMPARE(sub, QDir(dir.path()).filePath(BACKUPS_SUBDIR_NAME));
        for (const char *n : {"date260105-time093012--a.ics", "date260106-time093012--a.ics",
                              "date260105-time093012--b--a.ics", "notes.txt"})
            writeFile(QDir(sub).filePath(QString::fromLatin1(n)), "x");
        // The backup of "b--a.ics" also ends in "--a.ics" and must stay out of this list, and so
        // must the unrelated notes.txt.
        QCOMPARE(names(backups_glob_dir(sub, QStringLiteral("a.ics"))),
                 QStringList({QStringLiteral("date260105-time093012--a.ics"), QStringLiteral("date260106-time093012--a.ics")}));
        QCOMPARE(names(backups_glob_dir(sub, QStringLiteral("b--a.ics"))),
                 QStringList{QStringLiteral("date260105-time093012--b--a.ics")});
    }

    void backupsFolderThatIsAFile()
    {
        QTemporaryDir dir;
        writeFile(QDir(dir.path()).filePath(BACKUPS_SUBDIR_NAME), "not a folder");
        // With a plain file in the way the answer is an empty string, not an exception, so callers
        // have to check for it. The file itself must survive.
        QCOMPARE(backups_get_subfolder(dir.path()), QString());
        QVERIFY(QFileInfo(QDir(dir.path()).filePath(BACKUPS_SUBDIR_NAME)).isFile());
    }

    void backupCopiesBytesPermissionsAndTimes()
    {
        QTemporaryDir dir;
        const QString cal = QDir(dir.path()).filePath(QStringLiteral("work.ics"));
        writeFile(cal, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
        QVERIFY(QFile::setPermissions(cal, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        // A whole second in UTC, so neither the file system's time resolution nor the local time
        // zone can upset the comparison.
        const QDateTime old(QDate(2024, 2, 29), QTime(8, 15, 30), Qt::UTC);
        {
            // The block closes the file before the backup is made, so the times are settled by
            // then.
            QFile f(cal);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
            // The access time is set 60 seconds after the modification time, so a copy that mixed
            // up the two would be noticed.
            QVERIFY(f.setFileTime(old.addSecs(60), QFileDevice::FileAccessTime));
        }
        const QString sub = backups_get_subfolder(dir.path());
        backups_backup_file(dir.path(), QStringLiteral("work.ics"), sub, QStringLiteral("date260105-time093012--work.ics"));
        const QString copy = QDir(sub).filePath(QStringLiteral("date260105-time093012--work.ics"));
        const QFileInfo info(copy);
        QCOMPARE(info.permissions(), QFileInfo(cal).permissions());
        QCOMPARE(info.lastModified().toUTC(), old);
        // This is checked before the contents are read, since reading the copy could move its
        // access time. It is compared with the constant because making the backup may already have
        // moved the calendar's own access time.
        QCOMPARE(info.lastRead().toUTC(), old.addSecs(60));
        QCOMPARE(readFile(copy), readFile(cal));

        // A calendar that has no file yet has nothing to back up, and that is no failure.
        backups_backup_file(dir.path(), QStringLiteral("new.ics"), sub, QStringLiteral("date260105-time093012--new.ics"));
        QVERIFY(!QFileInfo::exists(QDir(sub).filePath(QStringLiteral("date260105-time093012--new.ics"))));
        // Unlike backing up a missing calendar, removing a missing backup is an error.
        QVERIFY_THROWS_EXCEPTION(FileOpError, backups_remove_file(QDir(sub).filePath(QStringLiteral("missing"))));
    }

    void saveReplacesAndKeepsPermissions()
    {
        QTemporaryDir dir;
        const QString cal = QDir(dir.path()).filePath(QStringLiteral("home.ics"));
        save_one_ics_file(QStringLiteral("home.ics"), dir.path(), "first");
        QCOMPARE(readFile(cal), QByteArray("first"));
        // Readable by others but not by the group is a mix that default creation modes rarely
        // give, so it shows that the mode was carried over to the replacement.
        QVERIFY(QFile::setPermissions(cal, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        save_one_ics_file(QStringLiteral("home.ics"), dir.path(), "second");
        QCOMPARE(readFile(cal), QByteArray("second"));
        // The mask leaves out Qt's ReadUser and WriteUser bits, which describe the user running
        // the test rather than the file's mode.
        QCOMPARE(QFileInfo(cal).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("home.ics")});   // no leftovers
    }

    void saveRefusesReadOnlyFileAndFolder()
    {
        // Root is not held back by a folder's permission bits, so the read-only folder below would
        // refuse nothing. A true result ends this test here.
        if (ranAsUnprivilegedUser())
            return;
        QTemporaryDir dir;
        const QString cal = QDir(dir.path()).filePath(QStringLiteral("home.ics"));
        writeFile(cal, "old");
        QVERIFY(QFile::setPermissions(cal, QFile::ReadOwner));
        QVERIFY_THROWS_EXCEPTION(FileOpError, save_one_ics_file(QStringLiteral("home.ics"), dir.path(), "new"));
        QCOMPARE(readFile(cal), QByteArray("old"));

        QTemporaryDir roDir;
        // Read and execute without write: the folder can be entered and listed, but takes no new
        // file.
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
        // The folder stays writable, so a rename over the calendar would succeed; only a look at
        // the file's own mode can lead to the refusal.
        QVERIFY(QFile::setPermissions(cal, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY_THROWS_EXCEPTION(FileOpError, save_one_ics_file(QStringLiteral("home.ics"), dir.path(), "new"));
        QCOMPARE(readFile(cal), QByteArray("old"));
    }

    // In a folder that takes no new files the calendar is written in place; on a full disk that
    // write fails before a byte of the calendar changes, and names the cause.
    void inPlaceWriteOnAFullDiskKeepsTheCalendar()
    {
        if (::geteuid() != 0)
            QSKIP("needs root: mounts a small tmpfs and fills it");
        SmallDisk disk(4 << 20);
        QVERIFY(disk.mounted);
        // The calendar gets a subfolder so that this one can be made immutable while the filler is
        // still added and removed beside it.
        const QString folder = disk.path(QStringLiteral("cals"));
        QVERIFY(QDir().mkpath(folder));
        const QString cal = QDir(folder).filePath(QStringLiteral("home.ics"));
        const QByteArray oldText = calendarOfSize(600 * 1024, 'a');
        const QByteArray newText = calendarOfSize(1200 * 1024, 'b');
        QVERIFY(writeFile(cal, oldText));
        // An immutable folder takes no new or renamed entries, which rules out a temporary file
        // with a rename. Files already in it can still be written.
        QVERIFY(setImmutable(folder, true));
        // Declared after disk, so it runs before the unmount, and it also runs when a failed check
        // returns early.
        const auto unlock = qScopeGuard([&] { setImmutable(folder, false); });
        // Room for less than the calendar grows by.
        const QString filler = disk.path(QStringLiteral("filler"));
        // About 200 KiB stay free, while the calendar grows from 600 to 1200 KiB and so needs 600
        // KiB more.
        QVERIFY(writeFile(filler, QByteArray(disk.freeBytes() - 200 * 1024, 'f')));
        // Confirms the setup: if the growth did fit, the failure expected below would prove
        // nothing.
        QVERIFY(disk.freeBytes() < newText.size() - oldText.size());
        // Caught by hand instead of with the macro, because the message is checked too: it must
        // contain the system's own text for ENOSPC.
        try {
            save_one_ics_file(QStringLiteral("home.ics"), folder, newText);
            QFAIL("a write that does not fit went through");
        } catch (const FileOpError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), e.what());
        }
        QCOMPARE(readFile(cal), oldText);
        // With room, the same write goes through, in place.
        QVERIFY(QFile::remove(filler));
        // The filler lies outside the immutable folder, so it could be removed while the flag is
        // still set, and this save too has to write in place.
        save_one_ics_file(QStringLiteral("home.ics"), folder, newText);
        QCOMPARE(readFile(cal), newText);
        // And a shorter calendar leaves none of the longer one behind.
        save_one_ics_file(QStringLiteral("home.ics"), folder, oldText);
        QCOMPARE(readFile(cal), oldText);
    }

    // Where space cannot be reserved in the file itself, the new content is written once to a
    // scratch file on the same disk: a disk without room fails there, and no scratch file stays.
    void roomIsReservedWithAScratchFile()
    {
        if (::geteuid() != 0)
            QSKIP("needs root: mounts a small tmpfs and fills it");
        SmallDisk disk(2 << 20);
        QVERIFY(disk.mounted);
        const QString scratchFolder = disk.path(QStringLiteral("_Backups"));
        QVERIFY(QDir().mkpath(scratchFolder));
        // Leaves about 100 KiB free: the 300 KiB below cannot fit, the 50 KiB after them can. The
        // folder is made first, so whatever it takes is already counted.
        QVERIFY(writeFile(disk.path(QStringLiteral("filler")), QByteArray(disk.freeBytes() - 100 * 1024, 'f')));
        QVERIFY_THROWS_EXCEPTION(FileOpError, reserveRoomWithScratchFile(scratchFolder, QByteArray(300 * 1024, 'c')));
        // Hidden files are listed too, so a scratch file whose name starts with a dot would not go
        // unnoticed.
        QCOMPARE(QDir(scratchFolder).entryList(QDir::Files | QDir::Hidden), QStringList());
        reserveRoomWithScratchFile(scratchFolder, QByteArray(50 * 1024, 'c'));
        QCOMPARE(QDir(scratchFolder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A replaced calendar keeps its owner, group and mode, also when root saves it.
    void replacedCalendarKeepsOwnerGroupAndMode()
    {
        if (::geteuid() != 0)
            QSKIP("needs root: gives the calendar to another user");
        QTemporaryDir dir;
        const QString cal = QDir(dir.path()).filePath(QStringLiteral("home.ics"));
        QVERIFY(writeFile(cal, "old"));
        // Plain numbers are enough for chown; no account with these ids has to exist.
        QCOMPARE(::chown(QFile::encodeName(cal).constData(), 4321, 4322), 0);
        QCOMPARE(::chmod(QFile::encodeName(cal).constData(), 0640), 0);
        save_one_ics_file(QStringLiteral("home.ics"), dir.path(), "new");
        QCOMPARE(readFile(cal), QByteArray("new"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(cal).constData(), &st), 0);
        QCOMPARE(st.st_uid, uid_t(4321));
        QCOMPARE(st.st_gid, gid_t(4322));
        // The mask drops the file-type bits but keeps set-id and sticky bits, so a mode that
        // gained one of those would fail as well.
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
    }

    // A calendar with a second name (a hard link from another folder) is written in place, so
    // both names go on showing the same, saved calendar.
    void hardLinkedCalendarKeepsItsLink()
    {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString cal = QDir(dir.path()).filePath(QStringLiteral("home.ics"));
        // Hard links cannot cross file systems. Both temporary folders are made in the same place,
        // so the link can be created.
        const QString other = QDir(elsewhere.path()).filePath(QStringLiteral("shared.ics"));
        QVERIFY(writeFile(cal, "old calendar"));
        QCOMPARE(::link(QFile::encodeName(cal).constData(), QFile::encodeName(other).constData()), 0);
        // The new text has 3 bytes and the old one 12, so writing in place must also shorten the
        // file.
        save_one_ics_file(QStringLiteral("home.ics"), dir.path(), "new");
        QCOMPARE(readFile(cal), QByteArray("new"));
        QCOMPARE(readFile(other), QByteArray("new"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(cal).constData(), &st), 0);
        // A rename would have put a new file with a link count of 1 under this name and left the
        // old text under the other.
        QCOMPARE(st.st_nlink, nlink_t(2));
    }

    // A replacement goes ahead only when the file is still what the save read: the same bytes
    // (a sync tool may keep the size and the time), the same file, or still no file.
    void replacementChecksTheFileIsStillAsRead_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("linked"); // written in place
        QTest::addColumn<bool>("refused");
        for (const bool linked : {false, true}) {
            const char *how = linked ? "in place" : "by rename";
            QTest::addRow("unchanged, %s", how) << "none" << linked << false;
            QTest::addRow("same size and time, other bytes, %s", how) << "bytes" << linked << true;
            QTest::addRow("replaced by rename, %s", how) << "rename" << linked << true;
            QTest::addRow("removed, %s", how) << "removed" << linked << true;
        }
        // There is no linked row for this case, as a calendar that does not exist yet cannot have
        // a second name.
        QTest::newRow("made meanwhile") << "made" << false << true;
    }
    void replacementChecksTheFileIsStillAsRead()
    {
        QFETCH(QString, change);
        QFETCH(bool, linked);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString cal = QDir(dir.path()).filePath(QStringLiteral("home.ics"));
        if (change != QLatin1String("made"))
            QVERIFY(writeFile(cal, "read by the save"));
        if (linked)
            QCOMPARE(::link(QFile::encodeName(cal).constData(),
                            QFile::encodeName(QDir(elsewhere.path()).filePath(QStringLiteral("x.ics"))).constData()),
                     0);
        // Taken before the change below and handed to the save later, so it stands for what the
        // caller believes is on disk. For "made" it records that there was no file.
        const CalendarFileRead read = read_calendar_file(cal);
        QByteArray now = readFile(cal);
        if (change == QLatin1String("bytes")) {
            QVERIFY(writeFile(cal, "READ BY THE SAVE"));
            // UTIME_OMIT leaves the access time alone. The modification time is split into seconds
            // and nanoseconds: 5000000007 becomes 5 and 7. Restoring whole seconds only would
            // leave a visible difference.
            const struct timespec times[2] = {{0, UTIME_OMIT},
                                              {time_t(read.look.mtimeNs / 1000000000), long(read.look.mtimeNs % 1000000000)}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(cal).constData(), times, 0), 0);
            // Both texts have 16 bytes and the time is back, so the look is the same as before.
            // The refusal can then come only from comparing the bytes.
            QCOMPARE(calendar_file_look(cal), read.look);
            now = "READ BY THE SAVE";
        } else if (change == QLatin1String("rename")) {
            // The rename puts a different file under the calendar's name and uses up "incoming",
            // so the folder still holds one file.
            const QString incoming = QDir(dir.path()).filePath(QStringLiteral("incoming"));
            QVERIFY(writeFile(incoming, "their version"));
            QCOMPARE(::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(cal).constData()), 0);
            now = "their version";
        } else if (change == QLatin1String("removed")) {
            QVERIFY(QFile::remove(cal));
            // This is the text readFile gives for a file that is not there, which lets the
            // comparison below also prove that the save did not create the calendar again.
            now = "<missing>";
        } else if (change == QLatin1String("made")) {
            QVERIFY(writeFile(cal, "made by another app"));
            now = "made by another app";
        }
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(FileChangedError, save_one_ics_file(QStringLiteral("home.ics"), dir.path(), "ours", &read));
            QCOMPARE(readFile(cal), now);
            // Apart from the calendar itself nothing may remain, hidden files included. The second
            // name of a linked calendar lies in the other folder and is not counted.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), now == "<missing>" ? 0 : 1);
        } else {
            save_one_ics_file(QStringLiteral("home.ics"), dir.path(), "ours", &read);
            QCOMPARE(readFile(cal), QByteArray("ours"));
        }
    }

    // Names up to the longest a file system takes are replaced like any other.
    void longestNameIsReplaced()
    {
        QTemporaryDir dir;
        // Exactly kMaxFileNameBytes long, so a temporary name made by adding anything to it would
        // be too long for the file system.
        const QString name = QString(kMaxFileNameBytes - 4, QLatin1Char('n')) + QStringLiteral(".ics");
        QVERIFY(writeFile(QDir(dir.path()).filePath(name), "old"));
        save_one_ics_file(name, dir.path(), "new");
        QCOMPARE(readFile(QDir(dir.path()).filePath(name)), QByteArray("new"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    // Kill a writer at random moments: the file is always the old or the new calendar, whole.
    void killedSaveLeavesOldOrNew()
    {
        QTemporaryDir dir;
        // Megabytes of text make a save last long enough for a kill to land inside it. The two
        // texts differ in both size and filler, so a partly written or mixed file equals neither.
        const QByteArray oldText = QByteArray("BEGIN:VCALENDAR\r\n") + QByteArray(4 << 20, 'a') + "END:VCALENDAR\r\n";
        const QByteArray newText = QByteArray("BEGIN:VCALENDAR\r\n") + QByteArray(5 << 20, 'b') + "END:VCALENDAR\r\n";
        // The fixed seed repeats the same delays on each run, though where a kill lands still
        // depends on scheduling.
        QRandomGenerator rng(20261214);
        for (int round = 0; round < 30; ++round) {
            // Puts the old text back for each round. From the second round on, this save also has
            // to work in a folder where the previous writer was killed.
            save_one_ics_file(QStringLiteral("big.ics"), dir.path(), oldText);
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                // The child must not leave this block by an exception, or it would carry on as a
                // second copy of the test run. It saves over and over until it is killed, so later
                // kills may hit a save that replaces new text with new.
                try {
                    for (;;)
                        save_one_ics_file(QStringLiteral("big.ics"), dir.path(), newText);
                } catch (...) {
                }
                ::_exit(0);
            }
            // Deliberate: a random moment for the kill, so that it lands at every stage of a save.
            ::usleep(useconds_t(rng.bounded(1000, 40000))); // deliberate: the kill must land at a random moment of a save
            ::kill(child, SIGKILL);
            // Delivery of the signal is not instant. Waiting until the child is gone ensures that
            // nothing is still writing when the file is read, and leaves no zombie behind.
            int status = 0;
            ::waitpid(child, &status, 0);
            const QByteArray now = readFile(QDir(dir.path()).filePath(QStringLiteral("big.ics")));
            QVERIFY2(now == oldText || now == newText, qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(now.size())));
        }
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The .moc file is included below
// because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestPcFiles)
#include "tst_pcfiles.moc"
