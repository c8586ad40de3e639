// The real sync tools that the sync-chain tests drive (a CalDAV server, vdirsyncer, Unison):
// each runs in a home of its own with no proxy, so that nothing leaves 127.0.0.1, and every
// process is stopped by its id when the test is done with it, also when a check failed.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <sys/prctl.h>

namespace velmora::testing {

// The caller's environment with the tool's own home (and XDG folders beneath it) and every
// proxy setting removed.
inline QProcessEnvironment toolEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *proxy : {"http_proxy", "https_proxy", "all_proxy", "ftp_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                              "ALL_PROXY", "FTP_PROXY"})
        env.remove(QString::fromLatin1(proxy));
    env.insert(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1,localhost"));
    env.insert(QStringLiteral("NO_PROXY"), QStringLiteral("127.0.0.1,localhost"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    return env;
}

// A tool started by a test ends with the test's process, even one that crashed or was killed
// for running too long: the kernel sends it SIGTERM then.
inline void endWithTheTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

struct ToolRun {
    bool started = false;
    bool finished = false; // false: over its time, and killed
    int exitCode = -1;
    QByteArray output; // standard output and error together

    [[nodiscard]] bool ok() const { return started && finished && exitCode == 0; }
    // What a failed check prints about the run.
    [[nodiscard]] QByteArray describe(const QString &what) const
    {
        return what.toUtf8() + (started ? (finished ? " exited " + QByteArray::number(exitCode) : " ran too long")
                                        : QByteArray(" did not start"))
               + ":\n" + output;
    }
};

// Runs a tool to its end, `input` on its standard input; killed, by its id, when it runs
// longer than `timeoutMs`.
inline ToolRun runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
                       const QByteArray &input = {}, int timeoutMs = 120000)
{
    ToolRun run;
    QProcess process;
    endWithTheTest(process);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    run.started = process.waitForStarted(30000);
    if (!run.started) {
        run.output = process.errorString().toUtf8();
        return run;
    }
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    run.finished = process.waitForFinished(timeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(30000);
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAll();
    return run;
}

// The first line a tool prints for its version, or why there is none.
inline QString toolVersion(const QString &program, const QStringList &arguments)
{
    const ToolRun run = runTool(program, arguments, QProcessEnvironment::systemEnvironment(), {}, 60000);
    if (!run.ok())
        return QString();
    return QString::fromUtf8(run.output).trimmed().section(QLatin1Char('\n'), 0, 0);
}

// A port on 127.0.0.1 that nothing listens on right now.
inline quint16 freeLocalPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Whether something on 127.0.0.1 accepts a connection at the port.
inline bool portAnswers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(1000);
}

// A server that runs for the length of a test: terminated when this goes, and killed, by its
// id, if it does not end in time.
class ServerProcess
{
public:
    ServerProcess()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        endWithTheTest(m_process);
    }
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;
    ~ServerProcess() { stop(); }

    // Starts it and waits until it accepts connections at the port (or has ended).
    bool start(const QString &program, const QStringList &arguments, const QProcessEnvironment &env, quint16 port,
               int timeoutMs = 120000)
    {
        m_process.setProcessEnvironment(env);
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(30000))
            return false;
        return QTest::qWaitFor([&] { return m_process.state() != QProcess::Running || portAnswers(port); }, timeoutMs)
            && m_process.state() == QProcess::Running;
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate(); // SIGTERM to its id
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    [[nodiscard]] bool running() const { return m_process.state() == QProcess::Running; }
    [[nodiscard]] qint64 id() const { return m_process.processId(); }
    // What it printed so far.
    [[nodiscard]] QByteArray output() { return m_printed += m_process.readAll(); }

private:
    QProcess m_process;
    QByteArray m_printed;
};

// The events of an iCalendar text as "UID: SUMMARY" lines, sorted, read with nothing but the
// line rules (unfolding, property names, the TEXT escapes): an account of a file or a server's
// items that does not lean on the reader under test.
inline QStringList eventSummaries(const QByteArray &ics)
{
    QByteArray text = ics;
    text.replace("\r\n", "\n");
    text.replace("\n ", "").replace("\n\t", "");
    QStringList out;
    bool inEvent = false;
    int depth = 0; // nested components inside the event (alarms)
    QString uid;
    QString summary;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon < 0 ? line.size() : colon).split(';').first().toUpper();
        const QString value = colon < 0 ? QString() : QString::fromUtf8(line.mid(colon + 1));
        if (name == "BEGIN" && value.compare(QLatin1String("VEVENT"), Qt::CaseInsensitive) == 0 && !inEvent) {
            inEvent = true;
            depth = 0;
            uid.clear();
            summary.clear();
        } else if (inEvent && name == "BEGIN") {
            ++depth;
        } else if (inEvent && name == "END" && depth > 0) {
            --depth;
        } else if (inEvent && name == "END") {
            inEvent = false;
            out << uid + QStringLiteral(": ") + summary;
        } else if (inEvent && depth == 0 && name == "UID") {
            uid = value;
        } else if (inEvent && depth == 0 && name == "SUMMARY") {
            summary = value;
            summary.replace(QLatin1String("\\n"), QLatin1String("\n")).replace(QLatin1String("\\N"), QLatin1String("\n"));
            summary.replace(QRegularExpression(QStringLiteral("\\\\([,;\\\\])")), QStringLiteral("\\1"));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace velmora::testing
