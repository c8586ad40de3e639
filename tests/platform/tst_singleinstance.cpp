// One running window: a later start hands its files to the running one, through a socket that
// only its user reaches. The later starts here are real processes (this program, run again as
// the client).
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace velmora;

namespace {

constexpr char kClientVariable[] = "VELMORA_SINGLEINSTANCE_CLIENT";

// The client side, as a later start runs it: exit 0 when the running instance took the
// arguments, 3 when none answered.
int runClient(const QString &socketPath, const QStringList &arguments)
{
    const SingleInstance instance(socketPath);
    return instance.handToRunning(arguments) ? 0 : 3;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    [[nodiscard]] QString socketPath(const QString &name = QStringLiteral("test.socket")) const
    {
        return QDir(m_dir.path()).filePath(name);
    }

    // Starts this program again as a later start, in `folder`, with these arguments.
    void startClient(QProcess &process, const QString &socket, const QStringList &arguments, const QString &folder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kClientVariable), socket);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QCoreApplication::applicationFilePath(), arguments);
    }

private slots:
    void laterStartHandsItsFilesOver()
    {
        SingleInstance running(socketPath());
        QVERIFY(running.listen());
        QSignalSpy activated(&running, &SingleInstance::activated);
        QTemporaryDir elsewhere;

        QProcess later;
        startClient(later, running.socketPath(), {QStringLiteral("invite.ics"), QStringLiteral("/abs/holidays.ics"),
                                                  QStringLiteral("../up/trip.ics")},
                    elsewhere.path());
        QVERIFY(activated.wait(120000));
        QVERIFY(later.waitForFinished(120000));
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 0);
        const QDir folder(elsewhere.path());
        QCOMPARE(activated.first().first().toStringList(),
                 (QStringList{folder.filePath(QStringLiteral("invite.ics")), QStringLiteral("/abs/holidays.ics"),
                              QDir::cleanPath(folder.filePath(QStringLiteral("../up/trip.ics")))}));

        // A start with no files only asks for the window.
        QProcess bare;
        startClient(bare, running.socketPath(), {}, elsewhere.path());
        QVERIFY(activated.wait(120000));
        QVERIFY(bare.waitForFinished(120000));
        QCOMPARE(bare.exitCode(), 0);
        QCOMPARE(activated.last().first().toStringList(), QStringList());
    }

    void noRunningInstanceMeansStartAsUsual()
    {
        QProcess first;
        startClient(first, socketPath(QStringLiteral("nobody-listens.socket")), {QStringLiteral("a.ics")}, m_dir.path());
        QVERIFY(first.waitForFinished(120000));
        QCOMPARE(first.exitCode(), 3);
    }

    // An instance killed without removing its socket leaves the file: the next start takes it
    // over; while an instance runs, no second one can.
    void leftOverSocketIsReplacedButALiveOneIsNot()
    {
        const QString path = socketPath(QStringLiteral("left.socket"));
        {
            // A listener in a child that dies by SIGKILL: nothing removes its socket.
            QProcess dying;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VELMORA_SINGLEINSTANCE_LISTEN"), path);
            dying.setProcessEnvironment(env);
            dying.setProcessChannelMode(QProcess::ForwardedChannels);
            dying.start(QCoreApplication::applicationFilePath(), {});
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 120000);
            dying.kill();
            QVERIFY(dying.waitForFinished(60000));
        }
        QVERIFY(QFileInfo::exists(path));
        SingleInstance next(path);
        QVERIFY(next.listen());
        SingleInstance second(path);
        QVERIFY(!second.listen());
        QVERIFY(QFileInfo::exists(path));   // the running one's socket is left alone
    }

    // A caller that sends no list of arguments, or an announced size too large to be one, is
    // dropped; the running instance goes on serving.
    void malformedMessagesAreDropped()
    {
        SingleInstance running(socketPath(QStringLiteral("garbage.socket")));
        QVERIFY(running.listen());
        QSignalSpy activated(&running, &SingleInstance::activated);
        for (const QByteArray &garbage : {QByteArray("\x7f\xff\xff\xffxyz", 7), QByteArray("\x00\x00\x00\x03" "abc", 7)}) {
            QLocalSocket socket;
            socket.connectToServer(running.socketPath());
            QVERIFY(socket.waitForConnected(60000));
            socket.write(garbage);
            QVERIFY(socket.waitForBytesWritten(60000));
            QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QLocalSocket::UnconnectedState, 60000);
        }
        QCOMPARE(activated.count(), 0);
        QProcess later;
        startClient(later, running.socketPath(), {QStringLiteral("/x.ics")}, m_dir.path());
        QVERIFY(activated.wait(120000));
        QVERIFY(later.waitForFinished(120000));
        QCOMPARE(later.exitCode(), 0);
        QCOMPARE(activated.first().first().toStringList(), QStringList{QStringLiteral("/x.ics")});
    }

    void userSocketIsInTheRuntimeFolder()
    {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
        QCOMPARE(SingleInstance::socketPathForUser(), QDir(m_dir.path()).filePath(QStringLiteral("velmora.socket")));
        // Without one, never a name in the shared temp folder that another user could take first:
        // a folder of the user's own that nobody else may enter.
        const QByteArray savedTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
        qunsetenv("XDG_RUNTIME_DIR");
        const QFileInfo socketFolder(QFileInfo(SingleInstance::socketPathForUser()).absolutePath());
        qputenv("TMPDIR", savedTemp);
        qputenv("XDG_RUNTIME_DIR", saved);
        QVERIFY(socketFolder.isDir());
        QVERIFY(socketFolder.absoluteFilePath() != QDir(m_dir.path()).absolutePath());
        QCOMPARE(socketFolder.ownerId(), ::getuid());
        QCOMPARE(socketFolder.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                                | QFile::WriteUser | QFile::ExeUser),
                 QFile::Permissions{});
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (const QString socket = qEnvironmentVariable(kClientVariable); !socket.isEmpty())
        return runClient(socket, app.arguments().mid(1));
    if (const QString socket = qEnvironmentVariable("VELMORA_SINGLEINSTANCE_LISTEN"); !socket.isEmpty()) {
        SingleInstance listening(socket);
        return listening.listen() ? app.exec() : 4;
    }
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
