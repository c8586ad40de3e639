// Calendar file load and save against their floors, on a generated calendar of 100,000 events
// and on one of about a megabyte, the size of nearly all calendars.
//
//   load      = read the file and parse it into the tables as the storage's load does,
//               against reading the same file and counting its lines with memchr;
//   serialise = serialise the whole tree after one edit and write it with QSaveFile, against
//               writing the same bytes with QSaveFile;
//   memory    = peak resident memory added by one load, as a multiple of the file size.
//
// Each speed is the median of several repetitions from this one run. The last line is the
// summary that runs are compared by.

#include "common/common.h"
#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/ics/syntax.h"
#include "calendar_storage/ics/tree.h"
#include "calendar_storage/tables.h"
#include "bench_calendar.h"
#include "support/privatehome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

using namespace velmora;
using velmora::bench::generateCalendar;

namespace {

constexpr int kEvents = 100000;
constexpr int kRepetitions = 15;
constexpr int kSmallEvents = 2660; // about 1 MB
constexpr int kSmallRepetitions = 101;

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// What the storage's load does with each calendar file: open it and hand it to the parser,
// which reads it.
void loadFile(const QString &path, CalendarTables &tables)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    parseOneIcsFile(file, QStringLiteral("bench.ics"), tables);
}

void writeWithSaveFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        qFatal("cannot write %s", qPrintable(path));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Resident set figures from /proc/self/status, in bytes; -1 where there is no /proc.
qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Run in a fresh process so that nothing from the generator or earlier loads is resident or
// reusable. Memory that one load adds at its peak is the high-water mark of the resident set
// after the load (VmHWM) less the resident set just before it (VmRSS): it counts the file's
// bytes as read, the tree, the event records and the tables, and any transient peak.
int memoryChild(const QString &path)
{
    CalendarTables warmup;
    parseOneIcsFile("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTAMP:20260101T000000Z\r\n"
                    "DTSTART:20260101\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                    QStringLiteral("warmup.ics"), warmup);
    const qint64 before = statusBytes("VmRSS");
    CalendarTables tables;
    loadFile(path, tables);
    const qint64 peak = statusBytes("VmHWM");
    std::printf("memory_child before=%lld peak=%lld events=%lld\n", (long long)before, (long long)peak,
                (long long)tables.events.size());
    return 0;
}

struct Ratios {
    double load = 0;      // floor time / load time
    double serialise = 0; // floor time / serialise-and-save time
    bool identical = false;
};

// Loads the calendar at path as the storage does, against reading it and counting its lines;
// then serialises it after one edit and saves it, against saving the same bytes. Each pair
// alternates so that both see the same conditions; the medians are compared.
Ratios measure(const QString &path, const QTemporaryDir &dir, int repetitions, bool print)
{
    const double megabytes = double(QFile(path).size()) / 1e6;
    CalendarTables tables;
    std::vector<double> floorSeconds, loadSeconds;
    qint64 lines = 0;
    for (int rep = 0; rep < repetitions; ++rep) {
        QElapsedTimer timer;
        timer.start();
        {
            const QByteArray bytes = readWhole(path);
            const char *p = bytes.constData();
            const char *const end = p + bytes.size();
            lines = 0;
            while ((p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))))) {
                ++lines;
                ++p;
            }
        }
        floorSeconds.push_back(double(timer.nsecsElapsed()) / 1e9);

        tables.clear();
        timer.restart();
        loadFile(path, tables);
        loadSeconds.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    qsizetype events = 0;
    for (const auto &[day, dayEvents] : tables.events)
        events += dayEvents.size();
    const double floorLoad = median(floorSeconds);
    const double load = median(loadSeconds);
    if (print) {
        std::printf("floor: read + memchr line count (%lld lines): %.0f MB/s\n", (long long)lines, megabytes / floorLoad);
        std::printf("load: read + parse + index (%lld events on %lld days): %.0f MB/s (first run %.0f MB/s)\n",
                    (long long)events, (long long)tables.events.size(), megabytes / load, megabytes / loadSeconds.front());
    }

    Ratios ratios;
    // The tree written back unchanged is the file itself.
    ics::Document &document = **tables.calendars.find(QStringLiteral("bench.ics"));
    ratios.identical = document.serialize() == readWhole(path);

    // One edit, then serialise and save against saving the same bytes.
    {
        auto &[day, dayEvents] = *(tables.events.begin() + tables.events.size() / 2);
        EventData &record = **dayEvents.begin();
        EventData edited = record;
        edited.summary = edited.summary.text() + QStringLiteral(" (moved)");
        update_event_data(day, record, edited, tables);
    }
    const QString outPath = dir.filePath(QStringLiteral("saved.ics"));
    std::vector<double> writeSeconds, serialiseSeconds;
    QByteArray written;
    for (int rep = 0; rep < repetitions; ++rep) {
        QElapsedTimer timer;
        timer.start();
        written = document.serialize();
        writeWithSaveFile(outPath, written);
        serialiseSeconds.push_back(double(timer.nsecsElapsed()) / 1e9);

        timer.restart();
        writeWithSaveFile(outPath, written);
        writeSeconds.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    const double floorWrite = median(writeSeconds);
    const double serialise = median(serialiseSeconds);
    if (print) {
        std::printf("floor: QSaveFile write: %.0f MB/s\n", double(written.size()) / 1e6 / floorWrite);
        std::printf("serialise + QSaveFile write after one edit: %.0f MB/s\n", double(written.size()) / 1e6 / serialise);
    }
    ratios.load = floorLoad / load;
    ratios.serialise = floorWrite / serialise;
    return ratios;
}

// Processor time of replacing every copy of a property repeated `copies` times in one event,
// best of five (a hostile file can hold tens of thousands).
double repeatedPropertyEditSeconds(int copies)
{
    const QByteArray text = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n" + QByteArray("CATEGORIES:Work\r\n").repeated(copies)
        + "END:VEVENT\r\nEND:VCALENDAR\r\n";
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        auto document = velmora::ics::Document::read(text);
        velmora::ics::Component &event = document->root().subcomponent(0);
        const std::clock_t start = std::clock();
        event.replaceProperty("CATEGORIES", QStringLiteral("Home"));
        best = std::min(best, double(std::clock() - start) / CLOCKS_PER_SEC);
    }
    return std::max(best, 1.0 / CLOCKS_PER_SEC);
}

} // namespace

int main(int argc, char **argv)
{
    const velmora::testing::PrivateHome privateHome;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--memory-child"))
        return memoryChild(args[2]);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.ics"));
    {
        const QByteArray calendar = generateCalendar();
        writeWithSaveFile(path, calendar);
    }
    const double fileBytes = double(QFile(path).size());
    const double megabytes = fileBytes / 1e6;
    std::printf("calendar: %d events, %.1f MB, %d repetitions\n", kEvents, megabytes, kRepetitions);

    // Memory, in a fresh process.
    double memoryRatio = -1;
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory-child"), path});
        child.waitForFinished(-1);
        const QByteArray output = child.readAllStandardOutput();
        const qsizetype at = output.indexOf("memory_child");
        if (at >= 0) {
            const QList<QByteArray> fields = output.mid(at).split('\n').first().split(' ');
            const qint64 before = fields[1].mid(7).toLongLong();
            const qint64 peak = fields[2].mid(5).toLongLong();
            if (before > 0 && peak > 0)
                memoryRatio = double(peak - before) / fileBytes;
            std::printf("memory: %.1f MB added at peak by one load\n", double(peak - before) / 1e6);
        }
    }

    const Ratios large = measure(path, dir, kRepetitions, true);
    if (!large.identical)
        std::printf("unchanged tree serialises to the identical bytes: NO\n");

    // Nearly all calendars are around a megabyte: the same measures there, with more
    // repetitions since each takes a few milliseconds.
    const QString smallPath = dir.filePath(QStringLiteral("small.ics"));
    writeWithSaveFile(smallPath, generateCalendar(kSmallEvents));
    std::printf("small calendar: %d events, %.2f MB, %d repetitions\n", kSmallEvents,
                double(QFile(smallPath).size()) / 1e6, kSmallRepetitions);
    const Ratios small = measure(smallPath, dir, kSmallRepetitions, true);

    // Eight times the copies: about 8 when the edit is linear, 64 when quadratic.
    const double editFew = repeatedPropertyEditSeconds(20000);
    const double editMany = repeatedPropertyEditSeconds(160000);
    std::printf("replacing 20,000 / 160,000 copies of a property: %.1f / %.1f ms\n", editFew * 1e3, editMany * 1e3);

    std::printf("load_vs_floor=%.2f serialise_vs_floor=%.2f memory_vs_file=%.2f load_1mb_vs_floor=%.2f "
                "serialise_1mb_vs_floor=%.2f repeated_property_8x_cost=%.1f\n",
                large.load, large.serialise, memoryRatio, small.load, small.serialise, editMany / editFew);
    return large.identical && small.identical ? 0 : 1;
}
