// Time from process start to the first frame: Velmora's window against a bare Qt Quick
// Material window started the same way. Run under xvfb-run:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_startup
// Without arguments it starts itself several times in each mode and prints the medians.
#include "app/velmora.h"
#include "support/testsupport.h"

#include <QCoreApplication>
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

int runOnce(const QString &mode, int argc, char *argv[])
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication qtApp(argc, argv);
    QTemporaryDir priv;
    if (!velmora::testing::markLaterRun(priv.path(), "1"))
        return 2;

    std::unique_ptr<velmora::Velmora> app;
    std::unique_ptr<QQmlApplicationEngine> bare;
    QQuickWindow *window = nullptr;
    if (mode == QLatin1String("velmora")) {
        app = std::make_unique<velmora::Velmora>(velmora::AppFolders{QStringLiteral(VELMORA_DATA_DIR), priv.path()});
        if (!app->buildAndStart())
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
    if (argc > 1)
        return runOnce(QString::fromLocal8Bit(argv[1]), argc, argv);

    QCoreApplication core(argc, argv);
    const int runs = 7;
    std::vector<double> times[2];
    const QString modes[2] = {QStringLiteral("bare"), QStringLiteral("velmora")};
    for (int i = 0; i < runs; ++i) {
        for (int m = 0; m < 2; ++m) {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), {modes[m]});
            p.waitForFinished(30000);
            const QByteArray out = p.readAllStandardOutput();
            const qsizetype at = out.indexOf("first_frame_seconds=");
            if (at < 0) {
                std::fprintf(stderr, "run %s failed: %s\n", qPrintable(modes[m]), out.constData());
                return 1;
            }
            times[m].push_back(out.mid(at + 20).trimmed().toDouble());
        }
    }
    const double bareMedian = median(times[0]);
    const double velmoraMedian = median(times[1]);
    std::printf("bare window: median %.3f s over %d runs\n", bareMedian, runs);
    std::printf("velmora:     median %.3f s over %d runs\n", velmoraMedian, runs);
    std::printf("first_frame_vs_bare=%.2f\n", velmoraMedian / bareMedian);
    return 0;
}
