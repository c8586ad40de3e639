// How long the window stalls while the folder's watch looks at an outside change, in a folder
// of 2,000 calendars; measured in one run (offscreen is fine):
//  - the longest gap between the ticks of a 1 ms timer on the GUI thread from an outside
//    change until the changed calendar is in the tables,
//  - the same gap over an equally long quiet time without a change, as the floor.
// The last line reads "look_stall_ms=... quiet_stall_ms=... look_vs_quiet=...".
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "settings/settings.h"
#include "support/storagehost.h"
#include "support/storagewaits.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr int kCalendars = 2000;
constexpr int kRepeats = 5;

QByteArray calendar(int n, const QByteArray &summary)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nBEGIN:VEVENT\r\nUID:e" + QByteArray::number(n)
        + "\r\nDTSTAMP:20260101T090000Z\r\nDTSTART;VALUE=DATE:20260105\r\nSUMMARY:" + summary
        + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The longest gap between the ticks of a 1 ms timer while `until` is false (at most 60 s).
template <typename Until>
double longestGapMs(Until until)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    while (!until() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return longest / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication qtApp(argc, argv);
    QTemporaryDir priv;
    QTemporaryDir cals;
    for (int n = 0; n < kCalendars; ++n)
        writeFile(QDir(cals.path()).filePath(QStringLiteral("cal%1.ics").arg(n)), calendar(n, "Event"));
    StorageHost host(priv.path());
    host.settings()->setValue(QStringLiteral("calendarsfolder"), cals.path());
    CalendarsStorage *storage = host.storage();
    storage->setSettleTime(100);
    if (!runFolderOpAndWait(storage, FolderOp::Load))
        return 1;
    // The load's own watch set-up is done before anything is timed.
    if (!runPostedWork())
        return 1;

    std::vector<double> lookMs;
    std::vector<double> quietMs;
    for (int i = 0; i < kRepeats; ++i) {
        QSignalSpy reloaded(storage, &CalendarsStorage::calendarsReloaded);
        const QString changed = QDir(cals.path()).filePath(QStringLiteral("cal%1.ics").arg(i * 7));
        QElapsedTimer span;
        span.start();
        writeFile(changed, calendar(i * 7, "Changed " + QByteArray::number(i)));
        lookMs.push_back(longestGapMs([&] { return !reloaded.isEmpty(); }));
        const qint64 took = span.elapsed();
        if (reloaded.isEmpty())
            return 1;
        // As long again with nothing to look at.
        QElapsedTimer quiet;
        quiet.start();
        quietMs.push_back(longestGapMs([&] { return quiet.elapsed() >= took; }));
    }
    const double look = median(lookMs);
    const double quiet = median(quietMs);
    std::printf("%d calendars: longest stall while an outside change is looked at and read %.1f ms, "
                "over as long a quiet time %.1f ms\n",
                kCalendars, look, quiet);
    std::printf("look_stall_ms=%.1f quiet_stall_ms=%.1f look_vs_quiet=%.2f\n", look, quiet, look / quiet);
    std::fflush(stdout);
    std::_Exit(0);
}
