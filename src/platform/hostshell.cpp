/*
 * Passes folders and web addresses to programs of the host through three replaceable functions,
 * which start out as the Qt-based ones below. launch_file_explorer leaves early on Android with an
 * intent; elsewhere it has hostFolder translate the path between Windows and WSL2 first, then
 * picks the opener by platform and reports a failed start in a popup.
 */
#include "hostshell.h"

#include "common/popupinterface.h"
#include "platform/androidapi.h"

#include <QDesktopServices>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace velmora {

namespace {

bool startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

QString runForOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // The wait also fails when the program could not start. One still running after ten seconds is
    // killed as process goes out of scope, and the caller gets an empty text.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

bool openUrl(const QString &url)
{
    return QDesktopServices::openUrl(QUrl(url));
}

} // namespace

HostShell::HostShell(PopupInterface &popups, PlatformFlags flags)
    : launcher(startDetached), converter(runForOutput), urlOpener(openUrl), m_popups(popups), m_flags(flags)
{
}

bool HostShell::open_web_page(const QString &url) const
{
    // A text without a scheme yields an empty one and is refused as well.
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        trace("Not a web page, not opened:", url);
        return false;
    }
    return urlOpener(url);
}

QString HostShell::hostFolder(const QString &folder) const
{
    QString converted;
    // /home/me/cal is translated, while C:/cal does not begin with a slash and stays as it is.
    if (m_flags.RunningOnWindows && folder.startsWith(QLatin1Char('/')) && !folder.contains(QLatin1Char('\\'))) {
        converted = converter(QStringLiteral("wsl"), {QStringLiteral("wslpath"), QStringLiteral("-w"), folder});
    } else if (m_flags.RunningOnWSL2) {
        static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
        // D:/cal matches by its drive and \\host\cal by its backslashes; /mnt/d/cal stays
        // unconverted.
        if (drive.match(folder).hasMatch() || folder.contains(QLatin1Char('\\')))
            converted = converter(QStringLiteral("wslpath"), {folder});
    }
    // Empty here means that no conversion was needed or that it failed; both fall back to the
    // folder as given.
    converted = converted.trimmed();
    return converted.isEmpty() ? folder : converted;
}

void HostShell::launch_file_explorer(const QString &folder) const
{
    if (folder.isEmpty())
        return;
    if (m_flags.RunningOnAndroid) {
        // The folder is a document tree's URI: the system's document picker opens on the calendar
        // files there, where it honours the initial location. What the user picks is ignored.
        try {
            if (android)
                android->startActivity(AndroidIntent{AndroidApi::ACTION_GET_CONTENT, QString(),
                                                     AndroidApi::CATEGORY_OPENABLE, QStringLiteral("text/calendar"),
                                                     folder});
        } catch (const AndroidError &e) {
            trace("Cannot explore", folder, e.what());
        }
        return;
    }
    const QString target = hostFolder(folder);
    bool started = true;
    // urlOpener is called directly, since open_web_page would refuse the file scheme.
    if (m_flags.RunningOnWindows)
        started = urlOpener(QUrl::fromLocalFile(target).toString());
    else if (m_flags.RunningOnMacOS)
        started = launcher(QStringLiteral("open"), {target});
    else if (m_flags.RunningOnLinux || m_flags.RunningOnWSL2)
        started = launcher(QStringLiteral("xdg-open"), {target});
    if (!started) {
        trace("Cannot explore", target);
        m_popups.info_message(QStringLiteral("Cannot explore ") + target, true);
    }
}

} // namespace velmora
