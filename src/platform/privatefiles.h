// The program's private folder and the run counter kept in it.
#pragma once

#include "common/common.h"

#include <QString>
#include <QtGlobal>
#include <stdexcept>

namespace velmora {

// Name of the marker file that tells a packaged program from a development run in the build
// tree, which never has it: a developer's runs keep their settings and counter in the current
// directory instead of beside the freshly built binary. Beside the executable it marks an
// unpacked package folder; in INSTALLED_DATA_FOLDER above the executable's "bin" folder it
// marks an installed program (cmake --install, the Debian package).
inline const QString PACKAGED_MARKER_FILE = QStringLiteral("velmora-packaged");
inline const QString INSTALLED_DATA_FOLDER = QStringLiteral("share/velmora");

// Everything the choice of the private folder depends on, so that every platform's
// branch can be exercised on any machine.
struct PrivateFolderContext {
    PlatformFlags flags;
    bool packaged = false;
    // Installed under a prefix, whose bin folder other users cannot write to: the private
    // files go to the user's data folder instead (installed wins over packaged).
    bool installed = false;
    QString executableDir;   // absolute folder of the running executable
    QString appDataDir;      // the user's data folder for this program (XDG data on Linux)
    QString homeDir;         // the user's home folder
    QString androidFilesDir; // the application's internal files folder on Android
};

// True when the folder holding the executable carries the marker.
[[nodiscard]] bool running_as_packaged_executable(const QString &executableDir);

// True when the executable sits in PREFIX/bin and PREFIX/share/velmora carries the marker.
[[nodiscard]] bool running_as_installed_program(const QString &executableDir);

// The context of a process whose executable lies in executableDir (empty: no application
// object, which counts as a development run); the user's folders come from QStandardPaths.
[[nodiscard]] PrivateFolderContext private_folder_context(const QString &executableDir);

// The private folder for the given context. The user's data folder of an installed program
// and, on macOS, the folder under the home folder are created with their parents; a failure to create it is only traced, since the first write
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
