// A home of its own for a tool or a benchmark run by hand: HOME and the XDG folders point into a
// temporary folder, removed when the program ends, so that nothing the app makes at start-up (the
// suggested calendars folder, its data files) lands in the home of whoever runs it. Make it first
// in main(), before the application object reads the environment.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace velmora::testing {

class PrivateHome
{
public:
    PrivateHome()
    {
        if (!m_dir.isValid())
            qFatal("cannot make a temporary home folder");
        const QDir root(m_dir.path());
        const auto place = [&root](const char *variable, const QString &relative) {
            const QString path = root.filePath(relative);
            root.mkpath(relative);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv(variable, QFile::encodeName(path));
        };
        place("HOME", QStringLiteral("home"));
        place("XDG_DATA_HOME", QStringLiteral("home/.local/share"));
        place("XDG_CONFIG_HOME", QStringLiteral("home/.config"));
        place("XDG_CACHE_HOME", QStringLiteral("home/.cache"));
        place("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    }
    PrivateHome(const PrivateHome &) = delete;
    PrivateHome &operator=(const PrivateHome &) = delete;

private:
    QTemporaryDir m_dir;
};

} // namespace velmora::testing
