#pragma once
// Putting new contents in place of a file so that a crash, a kill or a full disk never
// leaves it half written.

#include <filesystem>
#include <string_view>

namespace vantrel::settings {

// Writes `contents` to a temporary file in the same folder, flushes it to the disk and
// renames it over `file`. An existing file keeps its permissions; a new one is readable
// and writable by its owner only. False when any step fails; `file` is then unchanged
// and no temporary file is left behind.
bool replaceFileContents(const std::filesystem::path& file, std::string_view contents);

} // namespace vantrel::settings
