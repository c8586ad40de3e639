#include "singleinstance.h"

#include "common/common.h"

#include <QDataStream>
#include <QtEndian>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace velmora {

namespace {

// A message is one QDataStream-framed list of arguments; the running instance answers with
// this byte once it has taken them.
constexpr char kTaken = 'k';
// Far more than any list of files a desktop hands over; a larger message is not read.
constexpr qint64 kMaxMessageBytes = 4 * 1024 * 1024;
constexpr int kReadTimeoutMs = 10000;

} // namespace

SingleInstance::SingleInstance(const QString &socketPath, QObject *parent)
    : QObject(parent), m_socketPath(socketPath.isEmpty() ? socketPathForUser() : socketPath)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::socketPathForUser()
{
    // Qt's runtime folder is the user's own (XDG_RUNTIME_DIR, else a private one under the temp
    // folder that it checks is owned by the user and closed to others): a socket in the shared
    // temp folder could be put there first by another user, who would then be handed our files.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {}; // no private place: every start runs on its own, as before
    return QDir(runtime).filePath(QStringLiteral("velmora.socket"));
}

QStringList SingleInstance::absoluteArguments(const QStringList &arguments, const QString &folder)
{
    QStringList absolute;
    absolute.reserve(arguments.size());
    for (const QString &argument : arguments) {
        if (argument.isEmpty() || QDir::isAbsolutePath(argument) || argument.contains(QLatin1String("://")))
            absolute << argument;
        else
            absolute << QDir::cleanPath(QDir(folder).absoluteFilePath(argument));
    }
    return absolute;
}

bool SingleInstance::handToRunning(const QStringList &arguments, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << absoluteArguments(arguments, QDir::currentPath());
    QDataStream framed(&socket);
    framed << message;
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Taken only when the running instance says so: one that hangs or ends meanwhile did not.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kTaken;
}

bool SingleInstance::listen()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::takeConnection);
    }
    // Someone answers there: a running instance, which this start must not take over. (Asked
    // first: a server made private to its user is put in place by a rename, which would replace
    // a live socket too.)
    QLocalSocket probe;
    probe.connectToServer(m_socketPath);
    if (probe.waitForConnected(1000)) {
        probe.abort();
        trace("another instance listens on", m_socketPath);
        return false;
    }
    // Nobody, or a socket left behind by an instance that ended without removing it.
    QLocalServer::removeServer(m_socketPath);
    if (m_server->listen(m_socketPath))
        return true;
    trace("cannot listen on", m_socketPath, m_server->errorString());
    return false;
}

void SingleInstance::takeConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A caller that connects and then says nothing is dropped after a while.
        QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
        auto read = [this, socket] {
            if (socket->bytesAvailable() < qint64(sizeof(quint32)))
                return;
            QDataStream framed(socket);
            quint32 size = 0;
            socket->peek(reinterpret_cast<char *>(&size), sizeof size);
            size = qFromBigEndian(size);
            if (size == 0xffffffffu || qint64(size) > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            if (socket->bytesAvailable() < qint64(sizeof(quint32)) + qint64(size))
                return;
            QByteArray message;
            framed >> message;
            QStringList arguments;
            QDataStream in(message);
            in >> arguments;
            if (in.status() != QDataStream::Ok) {
                socket->abort();
                return;
            }
            socket->putChar(kTaken);
            socket->flush();
            socket->disconnectFromServer();
            emit activated(arguments);
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        read();
    }
}

} // namespace velmora
