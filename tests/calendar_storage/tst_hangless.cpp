// Time-limited calls: the caller never waits past the limit, a late result is never taken for
// a later call's, and a worker that hangs does not hold up the process's exit.
#include "calendar_storage/hangless.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace velmora;

namespace {

// A gate that hung calls wait at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> waiting{0};

    void wait()
    {
        ++waiting;
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
    }
    void release()
    {
        const std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
};

double secondsSince(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e9; }

} // namespace

class TestHangless : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setFolderLister({}); }

    void resultOfAQuickCall()
    {
        QCOMPARE(try_any_nohang([] { return 42; }), 42);
        QCOMPARE(try_any_nohang<std::optional<QStringList>>([] { return std::optional(QStringList{"a"}); }),
                 std::optional(QStringList{"a"}));
    }

    void aThrowingCallGivesOnfailAtOnce()
    {
        QElapsedTimer timer;
        timer.start();
        const int result = try_any_nohang(
            []() -> int { throw std::runtime_error("no drive"); },
            5.0, -1);
        QCOMPARE(result, -1);
        QVERIFY(secondsSince(timer) < 2.0); // the worker's end, not the 5 s limit
    }

    void aHangingCallGivesOnfailAfterTheLimitAndItsLateResultIsLost()
    {
        auto gate = std::make_shared<Gate>();
        QElapsedTimer timer;
        timer.start();
        const QString first = try_any_nohang(
            [gate] {
                gate->wait();
                return QStringLiteral("late");
            },
            0.25, QStringLiteral("onfail"));
        const double waited = secondsSince(timer);
        QCOMPARE(first, QStringLiteral("onfail"));
        QVERIFY2(waited >= 0.2 && waited < 2.0, qPrintable(QString::number(waited)));
        // The hung call returns now: once its worker is gone (it drops its share of the gate
        // last, after storing its late result), a later call sees only its own result.
        gate->release();
        QTRY_COMPARE_WITH_TIMEOUT(gate.use_count(), 1L, 30000);
        QCOMPARE(try_any_nohang([] { return QStringLiteral("second"); }, 0.25, QStringLiteral("onfail")),
                 QStringLiteral("second"));
    }

    void listingAFolder()
    {
        QTemporaryDir dir;
        QVERIFY(try_listdir_nohang(dir.path())); // empty, and still listable
        QVERIFY(listFolder(dir.path()).isEmpty());
        QFile file(dir.filePath(QStringLiteral("a.ics")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(listFolder(dir.path()), QStringList{"a.ics"});
        QVERIFY(!try_listdir_nohang(dir.filePath(QStringLiteral("missing"))));
        QVERIFY(!try_listdir_nohang(file.fileName())); // a file, not a folder
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, listFolder(dir.filePath(QStringLiteral("missing"))));
    }

    void repeatedTriesOnAHungDriveEachLeaveOneWorker()
    {
        auto gate = std::make_shared<Gate>();
        setFolderLister([gate](const QString &) {
            gate->wait();
            return QStringList();
        });
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 3; ++i)
            QVERIFY(!try_listdir_nohang(QStringLiteral("/net/offline")));
        QVERIFY(secondsSince(timer) < 3.0);
        QCOMPARE(gate->waiting.load(), 3);
        // A lister swapped in later is used by later calls; the hung ones keep theirs.
        setFolderLister([](const QString &) { return QStringList{"x.ics"}; });
        QVERIFY(try_listdir_nohang(QStringLiteral("/net/offline")));
        gate->release();
    }

    void aHungWorkerDoesNotHoldUpExit()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hang-then-exit")});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(child.readAllStandardOutput().contains("try thread timeout"));
    }
};

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--hang-then-exit") == 0) {
        // A call that never returns while the process ends: its gate is never opened.
        auto gate = std::make_shared<Gate>();
        const bool listed = try_any_nohang(
            [gate] {
                gate->wait();
                return true;
            },
            0.25, false);
        return listed ? 1 : 0;
    }
    QCoreApplication app(argc, argv);
    TestHangless test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hangless.moc"
