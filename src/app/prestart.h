// What has to happen before the GUI toolkit starts.
#pragma once

#include "app/velmora.h"

namespace velmora {

// Fixes the platform flags and sets the toolkit options that only work before it starts.
void prestart_pc_tweaks();

// Makes the data folder the working directory; returns the data and private folders.
[[nodiscard]] AppFolders locate_app_folders();

// Linux: the About text names the distribution; without the facility the program cannot start.
// Prints the one-line notice when it is missing.
[[nodiscard]] bool distribution_facility_available();

} // namespace velmora
