// One running window per user. The first start listens on a local socket that only its user can
// reach; a later start hands its arguments (the files to open, as absolute paths) to it and ends,
// and the first one brings its window to the front and opens them.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace velmora {

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // `socketPath`: where the socket lives; empty for the user's own one (socketPathForUser()).
    explicit SingleInstance(const QString &socketPath = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket of this user, in the user's runtime folder (XDG_RUNTIME_DIR, or Qt's private
    // one); empty where there is none, and then every start runs on its own.
    [[nodiscard]] static QString socketPathForUser();

    // Hands `arguments` to a running instance and waits for it to take them; true when it did
    // (this start then ends). Relative paths are made absolute first, from the current folder.
    [[nodiscard]] bool handToRunning(const QStringList &arguments, int timeoutMs = 5000) const;

    // Becomes the running instance. A socket left by an instance that ended without removing it is
    // replaced; false when another instance answers on it (it started at the same moment: hand over
    // to it instead) or the socket cannot be made.
    [[nodiscard]] bool listen();

    [[nodiscard]] QString socketPath() const { return m_socketPath; }

    // Relative paths made absolute against `folder`; other arguments kept.
    [[nodiscard]] static QStringList absoluteArguments(const QStringList &arguments, const QString &folder);

signals:
    // A later start asked for the window; `arguments` are its files (none: only the window).
    void activated(const QStringList &arguments);

private:
    void takeConnection();

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};

} // namespace velmora
