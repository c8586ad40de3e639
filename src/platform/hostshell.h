// Hands work to the host system: a web page to the browser, the calendars folder to the file
// manager. Programs start directly with their arguments as separate items, never through a
// shell, so no character of a folder name is interpreted. Nothing launched is waited for.
#pragma once

#include "common/common.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace velmora {

class AndroidApi;
class PopupInterface;

class HostShell
{
public:
    // Starts a program without waiting for it; false if it could not be started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;
    // Runs a program to its end and returns its standard output; empty if it failed.
    using Converter = std::function<QString(const QString &program, const QStringList &arguments)>;
    // Opens a URL in the browser; false if nothing took it.
    using UrlOpener = std::function<bool(const QString &url)>;

    explicit HostShell(PopupInterface &popups, PlatformFlags flags = platform());

    // Tests put recorders in place of the real programs.
    Launcher launcher;
    Converter converter;
    UrlOpener urlOpener;
    // On Android: the host whose document picker shows the calendars folder.
    AndroidApi *android = nullptr;

    // Only http and https open; any other scheme is refused, so a text cannot start programs.
    bool open_web_page(const QString &url) const;
    // Shows `folder` in the file manager; an empty folder does nothing.
    void launch_file_explorer(const QString &folder) const;
    // The folder as the host's file manager needs it across Windows and WSL2.
    [[nodiscard]] QString hostFolder(const QString &folder) const;

private:
    PopupInterface &m_popups;
    PlatformFlags m_flags;
};

} // namespace velmora
