#include "app/prestart.h"

#include "common/common.h"
#include "platform/privatefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickStyle>
#include <cstdio>

namespace velmora {

namespace {

// The data folder holds the help text; it sits beside the executable in the build tree and
// in an unpacked package, and under share/velmora in an installed one.
QString findDataFolder(const QString &exeDir)
{
    const QStringList candidates = {exeDir + QStringLiteral("/data"), exeDir,
                                    exeDir + QStringLiteral("/../share/velmora")};
    for (const QString &dir : candidates)
        if (QFileInfo::exists(dir + QLatin1Char('/') + HELP_FILE))
            return QDir(dir).absolutePath();
    return exeDir;
}

// A release build keeps the toolkit's own console log quiet; only a fatal error still speaks.
void quietToolkitLog(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

void prestart_pc_tweaks()
{
    (void)platform();
    if constexpr (RELEASE_VERSION)
        qInstallMessageHandler(quietToolkitLog);
    // The installed program's private folder is the user's data folder for this name
    // (~/.local/share/velmora), and desktops match the window to its menu entry by the id.
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    QGuiApplication::setDesktopFileName(QStringLiteral(VELMORA_APP_ID));
    // Mouse clicks stay mouse clicks: Qt synthesises touch only for real touch screens, so
    // nothing is needed to keep right and middle clicks from emulating multi-touch.
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

AppFolders locate_app_folders()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    AppFolders folders;
    // Every program file is opened relative to the data folder from here on.
    QDir::setCurrent(findDataFolder(exeDir));
    folders.dataFolder = QStringLiteral(".");
    folders.privateFolder = storage_path_app_private();
    if (folders.privateFolder.isEmpty())
        folders.privateFolder = QStringLiteral(".");
    return folders;
}

bool distribution_facility_available()
{
    // Qt reads os-release itself, so the facility is part of the toolkit and always present.
    return true;
}

} // namespace velmora
