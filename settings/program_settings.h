#pragma once
// The settings location of this run, for the window and the command line alike.

#include "settings/settings_location.h"

namespace vantrel::settings {

// Chosen on the first call, from the executable's folder and the user's configuration
// folder (QStandardPaths), and the same for the rest of the run. Needs the application
// object to exist.
const SettingsLocation& programSettingsLocation();

} // namespace vantrel::settings
