// Permission bits do not hold for root, and the suite runs as root on CI machines. A test of
// what a read-only file or folder does calls ranAsUnprivilegedUser() first: as root, the current
// test function (and data row) runs again in a child process as the user nobody, from a copy of
// this test program in a folder that user can reach, and the parent takes the child's verdict;
// otherwise (not root, or already the child) the test goes on here.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace velmora::testing {

inline constexpr uid_t kNobody = 65534;   // nobody and nogroup on Debian

// True when the test already ran as nobody in a child (its verdict is this test's verdict): the
// caller returns at once. False when the caller runs the test body itself.
[[nodiscard]] inline bool ranAsUnprivilegedUser()
{
    if (::geteuid() != 0)
        return false;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        QTest::qFail("cannot make a folder for the unprivileged run", __FILE__, __LINE__);
        return true;
    }
    const QDir root(dir.path());
    const QString program = root.filePath(QStringLiteral("test-program"));
    const QString home = root.filePath(QStringLiteral("home"));
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    const bool ready = QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                             | QFile::ReadOther | QFile::ExeOther)
                       && QFile::copy(QCoreApplication::applicationFilePath(), program)
                       && QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                                             | QFile::ExeOther)
                       && root.mkdir(QStringLiteral("home")) && root.mkdir(QStringLiteral("runtime"))
                       && ::chown(QFile::encodeName(home).constData(), kNobody, kNobody) == 0
                       && ::chown(QFile::encodeName(runtime).constData(), kNobody, kNobody) == 0
                       && QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!ready) {
        QTest::qFail("cannot prepare the unprivileged run", __FILE__, __LINE__);
        return true;
    }

    QString which = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag(); tag && *tag)
        which += QLatin1Char(':') + QString::fromLocal8Bit(tag);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(home).filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(home);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                                            QStringLiteral("--clear-groups"), QStringLiteral("--"), program, which});
    const bool finished = child.waitForFinished(5 * 60 * 1000);
    if (!finished) {
        child.kill();
        child.waitForFinished(30000);
    }
    const QByteArray output = child.readAll();
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("as user nobody, %1 failed:\n%2").arg(which, QString::fromLocal8Bit(output))),
                     __FILE__, __LINE__);
        return true;
    }
    // A child that skipped is a skip here too, with its reason.
    if (const qsizetype at = output.indexOf("SKIP   :"); at >= 0)
        QTest::qSkip(qPrintable(QStringLiteral("as user nobody: %1").arg(QString::fromLocal8Bit(output.mid(at, output.indexOf('\n', at) - at)))),
                     __FILE__, __LINE__);
    return true;
}

} // namespace velmora::testing
