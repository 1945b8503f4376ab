#pragma once
// Putting new contents in place of a file so that a crash, a kill or a full disk never
// leaves it half written.

#include <filesystem>
#include <string_view>

namespace vantrel::settings {

struct Replacement {
    bool written = false;
    // The file was open to other users before (group or others could read or write it).
    bool madePrivate = false;
};

// Writes `contents` to a temporary file in the same folder, flushes it to the disk and
// renames it over `file`. The file holds the token and the key, so it ends up readable and
// writable by its owner only (0600), whatever mode it had. Not written when any step
// fails; `file` is then unchanged and no temporary file is left behind.
Replacement replaceFileContents(const std::filesystem::path& file, std::string_view contents);

} // namespace vantrel::settings
