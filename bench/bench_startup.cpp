// Time from process start to the first frame: Velmora's window against a bare Qt Quick
// Material window started the same way, and Velmora with a calendars folder that holds the
// 100,000-event benchmark calendar against the same start with an empty folder. Run under
// xvfb-run:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_startup
// Without arguments it starts itself several times in each mode and prints the medians.
#include "app/compose.h"
#include "calendar_storage/tables.h"
#include "bench_calendar.h"
#include "support/testsupport.h"
#include "support/privatehome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

// Seconds since this process started, from the kernel's record of its start time.
double secondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();   // field 22 of the whole line
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now.tv_sec + now.tv_nsec / 1e9 - startTicks / double(sysconf(_SC_CLK_TCK));
}

// Modes: "bare", "velmora" (no calendars folder chosen yet), and "folder" with the calendars
// folder given as the next argument.
int runOnce(const QString &mode, const QString &calendarsFolder, int argc, char *argv[])
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication qtApp(argc, argv);
    QTemporaryDir priv;
    if (!velmora::testing::markLaterRun(priv.path(), "1"))
        return 2;
    if (mode == QLatin1String("folder")) {
        const QByteArray settings = "{\"calendarsfolder\": \"" + calendarsFolder.toUtf8() + "\"}";
        if (!velmora::testing::writeFile(QDir(priv.path()).filePath(velmora::SETTINGS_FILE), settings))
            return 2;
    }

    velmora::CalendarTables tables;
    std::unique_ptr<velmora::Composition> app;
    std::unique_ptr<QQmlApplicationEngine> bare;
    QQuickWindow *window = nullptr;
    if (mode != QLatin1String("bare")) {
        app = velmora::compose(velmora::AppFolders{QStringLiteral(VELMORA_DATA_DIR), priv.path()}, tables);
        if (!app->velmora().buildAndStart())
            return 2;
        window = app->window();
    } else {
        bare = std::make_unique<QQmlApplicationEngine>();
        bare->loadData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                       "ApplicationWindow { width: 900; height: 720; visible: true;"
                       " Material.theme: Material.Dark; header: ToolBar { Label { text: \"Bare\" } } }");
        window = qobject_cast<QQuickWindow *>(bare->rootObjects().value(0));
    }
    if (!window)
        return 2;
    QObject::connect(window, &QQuickWindow::frameSwapped, &qtApp, [] {
        std::printf("first_frame_seconds=%.4f\n", secondsSinceProcessStart());
        std::fflush(stdout);
        std::_Exit(0);
    });
    QTimer::singleShot(20000, &qtApp, [] { std::_Exit(3); });
    return qtApp.exec();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    const velmora::testing::PrivateHome privateHome;
    if (argc > 1)
        return runOnce(QString::fromLocal8Bit(argv[1]), argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString(), argc,
                       argv);

    QCoreApplication core(argc, argv);
    QTemporaryDir emptyFolder;
    QTemporaryDir bigFolder;
    if (!velmora::testing::writeFile(QDir(bigFolder.path()).filePath(QStringLiteral("bench.ics")),
                                     velmora::bench::generateCalendar(100000))) {
        std::fprintf(stderr, "cannot write the benchmark calendar\n");
        return 1;
    }
    struct Mode {
        const char *label;
        QStringList arguments;
        std::vector<double> times;
    };
    Mode modes[] = {{"bare window:   ", {QStringLiteral("bare")}, {}},
                    {"velmora:       ", {QStringLiteral("velmora")}, {}},
                    {"empty folder:  ", {QStringLiteral("folder"), emptyFolder.path()}, {}},
                    {"100,000 events:", {QStringLiteral("folder"), bigFolder.path()}, {}}};
    const int runs = 15;
    for (int i = 0; i < runs; ++i) {
        for (Mode &mode : modes) {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), mode.arguments);
            p.waitForFinished(30000);
            const QByteArray out = p.readAllStandardOutput();
            const qsizetype at = out.indexOf("first_frame_seconds=");
            if (at < 0) {
                std::fprintf(stderr, "run %s failed (exit %d): %s%s\n", qPrintable(mode.arguments.join(' ')), p.exitCode(),
                             out.constData(), p.readAllStandardError().right(2000).constData());
                return 1;
            }
            mode.times.push_back(out.mid(at + 20).trimmed().toDouble());
        }
    }
    for (const Mode &mode : modes)
        std::printf("%s median %.3f s over %d runs\n", mode.label, median(mode.times), runs);
    std::printf("first_frame_vs_bare=%.2f first_frame_big_vs_empty=%.2f\n", median(modes[1].times) / median(modes[0].times),
                median(modes[3].times) / median(modes[2].times));
    return 0;
}
