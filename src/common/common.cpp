/*
 * Works out the platform flags, prints trace lines and prepares text for messages. platform()
 * hands the build target's name to fromNames() on its first call and keeps the result, while
 * writeTraceLine() prints the parts that trace() has joined.
 */
#include "common.h"

#include <QSysInfo>
#include <cstdio>

namespace velmora {

PlatformFlags PlatformFlags::fromNames(const QString &platformName, const QString &kernelRelease, bool isAndroid)
{
    PlatformFlags flags;
    const QString name = platformName.toLower();
    // Android passes "linux" too, so isAndroid rules out every other flag. Matching prefixes keeps
    // "darwin", which contains "win", from counting as Windows.
    flags.RunningOnAndroid = isAndroid;
    flags.RunningOnMacOS = !isAndroid && name.startsWith(QLatin1String("darwin"));
    flags.RunningOnWindows = !isAndroid && name.startsWith(QLatin1String("win"));
    flags.RunningOnLinux = !isAndroid && name.startsWith(QLatin1String("linux"));
    // A release such as 5.15.1-microsoft-standard-WSL2 sets this beside RunningOnLinux; the suffix
    // match is case-sensitive.
    flags.RunningOnWSL2 = flags.RunningOnLinux && kernelRelease.endsWith(QLatin1String("microsoft-standard-WSL2"));
    flags.RunningOnCygwin = !isAndroid && name.startsWith(QLatin1String("cygwin"));
    return flags;
}

const PlatformFlags &platform()
{
    static const PlatformFlags flags = [] {
#if defined(Q_OS_ANDROID)
        return PlatformFlags::fromNames(QStringLiteral("linux"), QSysInfo::kernelVersion(), true);
#elif defined(Q_OS_MACOS)
        return PlatformFlags::fromNames(QStringLiteral("darwin"), QString(), false);
#elif defined(Q_OS_WIN)
        return PlatformFlags::fromNames(QStringLiteral("win32"), QString(), false);
#elif defined(Q_OS_CYGWIN)
        return PlatformFlags::fromNames(QStringLiteral("cygwin"), QString(), false);
#else
        return PlatformFlags::fromNames(QStringLiteral("linux"), QSysInfo::kernelVersion(), false);
#endif
    }();
    return flags;
}

void writeTraceLine(const QString &text)
{
    const QByteArray line = QByteArrayLiteral("(VELMORA) ") + text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

QString fileNameListText(const QStringList &names)
{
    return traceText(names);
}

QString escapeBracketMarkup(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text.at(i);
        // In "[b]" the joiner lands between "[" and "b"; "[1]" and a final "[" stay as they are. A
        // second pass adds nothing, since the joiner is no letter.
        if (text.at(i) == QLatin1Char('[') && i + 1 < text.size()
            && (text.at(i + 1).isLetter() || text.at(i + 1) == QLatin1Char('/')))
            out += QChar(0x2060);
    }
    return out;
}

} // namespace velmora
