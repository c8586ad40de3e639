#include "privatefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <limits>

namespace velmora {

bool running_as_packaged_executable(const QString &executableDir)
{
    return !executableDir.isEmpty() && QFileInfo::exists(QDir(executableDir).filePath(PACKAGED_MARKER_FILE));
}

bool running_as_installed_program(const QString &executableDir)
{
    if (executableDir.isEmpty())
        return false;
    const QDir binDir(executableDir);
    return binDir.dirName() == QLatin1String("bin")
           && QFileInfo::exists(binDir.filePath(QStringLiteral("../") + INSTALLED_DATA_FOLDER + QLatin1Char('/')
                                                + PACKAGED_MARKER_FILE));
}

namespace {

QString madeFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        trace("Cannot create private folder:", folder);
    return folder;
}

} // namespace

QString private_folder_for(const PrivateFolderContext &context)
{
    if (context.flags.RunningOnAndroid) {
        trace("app-priv:", context.androidFilesDir);
        return context.androidFilesDir;
    }
    if (context.installed)
        return madeFolder(context.appDataDir);
    if (!context.packaged)
        return QStringLiteral(".");
    if (context.flags.RunningOnMacOS) {
        // An unsigned app may be started from a moved copy of its bundle, which cannot hold
        // data that must outlive it; the user's Library folder can.
        return madeFolder(QDir(context.homeDir).filePath(QStringLiteral("Library/") + APPNAME));
    }
    return context.executableDir;
}

PrivateFolderContext private_folder_context(const QString &executableDir)
{
    PrivateFolderContext context;
    context.flags = platform();
    context.executableDir = executableDir;
    context.packaged = running_as_packaged_executable(executableDir);
    context.installed = running_as_installed_program(executableDir);
    // Qt reports the context's getFilesDir() as the app data location on Android.
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    context.appDataDir = appData;
    context.androidFilesDir = appData;
    context.homeDir = QDir::homePath();
    return context;
}

QString storage_path_app_private()
{
    // Without an application object there is no reliable executable path; such a process
    // is a tool or a test, which counts as a development run.
    const QString executableDir =
        QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QString();
    return private_folder_for(private_folder_context(executableDir));
}

namespace {

// The count stored in the file: decimal digits with optional white space around them.
qint64 parseRunCount(const QByteArray &contents, const QString &path)
{
    const QString text = QString::fromLocal8Bit(contents).trimmed();
    const bool onlyDigits = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    bool fits = false;
    const qint64 count = onlyDigits ? text.toLongLong(&fits) : 0;
    if (!onlyDigits || !fits || count == std::numeric_limits<qint64>::max()) {
        throw RunCounterError(
            QStringLiteral("Run counter %1 holds no usable count: \"%2\"").arg(path, text.left(40)).toStdString());
    }
    return count;
}

} // namespace

qint64 get_and_inc_run_counter(const QString &privateFolder)
{
    const QString folder = privateFolder.isEmpty() ? QStringLiteral(".") : privateFolder;
    const QString path = QDir(folder).filePath(RUNCOUNT_FILE);

    qint64 count = 1;
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw RunCounterError(
                QStringLiteral("Cannot read run counter %1: %2").arg(path, file.errorString()).toStdString());
        const QByteArray contents = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw RunCounterError(
                QStringLiteral("Cannot read run counter %1: %2").arg(path, file.errorString()).toStdString());
        file.close();
        count = parseRunCount(contents, path) + 1;
    }

    // Written through a temporary file and a rename, so a crash mid-write cannot leave an
    // empty counter behind, which would stop every later start.
    QSaveFile file(path);
    const QByteArray digits = QByteArray::number(count);
    if (!file.open(QIODevice::WriteOnly) || file.write(digits) != digits.size() || !file.commit())
        throw RunCounterError(
            QStringLiteral("Cannot write run counter %1: %2").arg(path, file.errorString()).toStdString());

    trace("#Runs:", count);
    return count;
}

} // namespace velmora
