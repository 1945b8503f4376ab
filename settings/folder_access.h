#pragma once
// Whether this process may create and replace files in a folder.

#include <filesystem>

namespace vantrel::settings {

// False for a folder that is missing, read-only to this user, or on a read-only mount.
bool folderIsWritable(const std::filesystem::path& folder);

// Creates `folder` and any missing parents, each readable and writable by the owner
// only; folders already there keep their permissions. False when one cannot be created.
bool createPrivateFolder(const std::filesystem::path& folder);

} // namespace vantrel::settings
