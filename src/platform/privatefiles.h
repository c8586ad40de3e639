// The program's private folder and the run counter kept in it.
#pragma once

#include "common/common.h"

#include <QString>
#include <QtGlobal>
#include <stdexcept>

namespace velmora {

// Name of the file that an install places beside the executable. Its presence is how the
// program tells a packaged executable from a development run in the build tree: a build
// tree never has it, so a developer's runs keep their settings and counter in the current
// directory instead of beside the freshly built binary.
inline const QString PACKAGED_MARKER_FILE = QStringLiteral("velmora-packaged");

// Everything the choice of the private folder depends on, so that every platform's
// branch can be exercised on any machine.
struct PrivateFolderContext {
    PlatformFlags flags;
    bool packaged = false;
    QString executableDir;   // absolute folder of the running executable
    QString homeDir;         // the user's home folder
    QString androidFilesDir; // the application's internal files folder on Android
};

// True when the folder holding the executable carries the install marker.
[[nodiscard]] bool running_as_packaged_executable(const QString &executableDir);

// The private folder for the given context. On macOS the folder under the home folder is
// created with its parents; a failure to create it is only traced, since the first write
// into it reports the problem where the user can be told.
[[nodiscard]] QString private_folder_for(const PrivateFolderContext &context);

// The private folder of the running process. Callers treat an empty result as the
// current directory.
[[nodiscard]] QString storage_path_app_private();

// Raised when the run counter cannot be read, parsed or written.
class RunCounterError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads the run counter in privateFolder (the current directory when empty), stores the
// count of this run and returns it: 1 on the first run. Throws RunCounterError when the
// file holds no count or cannot be written; a failed write leaves the old file intact.
[[nodiscard]] qint64 get_and_inc_run_counter(const QString &privateFolder);

} // namespace velmora
