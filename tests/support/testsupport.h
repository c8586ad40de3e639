// Small helpers that the test programs share: files on disk, posted work, waiting timers.
#pragma once

#include "common/common.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTest>
#include <QTimer>
#include <memory>

namespace velmora::testing {

// A small calendar of one event (h1, "Dentist", 5 January 2026) that the storage tests load.
inline const QByteArray kDentistCalendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:h1\r\n"
                                           "DTSTAMP:20260101T090000Z\r\nDTSTART;VALUE=DATE:20260105\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\n"
                                           "END:VCALENDAR\r\n";

// Writes the whole file; false when it cannot be written.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The whole file, or `missing` when it cannot be read.
inline QByteArray readFile(const QString &path, const QByteArray &missing = QByteArrayLiteral("<missing>"))
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : missing;
}

// Writes the run counter into the private folder as if earlier runs had been, so that no
// first-run welcome covers the window.
inline bool markLaterRun(const QString &privateFolder, const QByteArray &runs = QByteArrayLiteral("3"))
{
    return writeFile(QDir(privateFolder).filePath(RUNCOUNT_FILE), runs);
}

// Waits until the GUI thread has run everything posted to it so far, and what that work posts
// in turn, `turns` deep: a marker posted behind the queue runs only after all that was posted
// before it. Messages take two turns (the popup, then its text); the default leaves room.
inline bool runPostedWork(int turns = 4, int timeoutMs = 30000)
{
    for (int turn = 0; turn < turns; ++turn) {
        // Shared, so that a marker still queued after a time-out has somewhere to write.
        auto ran = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [ran] { *ran = true; }, Qt::QueuedConnection);
        if (!QTest::qWaitFor([&ran] { return *ran; }, timeoutMs))
            return false;
    }
    return true;
}

// A seed for a test's random choices: VELMORA_TEST_SEED when set (to repeat a failed run), else a
// new one. It is printed, so that the output of a failed run (which ctest shows) tells it.
inline quint64 testSeed()
{
    bool given = false;
    quint64 seed = qEnvironmentVariable("VELMORA_TEST_SEED").toULongLong(&given);
    if (!given)
        seed = QRandomGenerator::system()->generate64();
    qInfo("random seed %llu (run again with VELMORA_TEST_SEED=%llu to repeat it)", seed, seed);
    return seed;
}

// The timers among `parent`'s children that are still running: a posted tap that has neither
// fired nor been cancelled shows up here.
inline int runningTimers(const QObject *parent)
{
    int running = 0;
    for (const QTimer *timer : parent->findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
        running += timer->isActive() ? 1 : 0;
    return running;
}

} // namespace velmora::testing
