#include "cli/common/secret_file.h"

#include <sys/stat.h>

namespace vantrel::cli {

bool othersMayRead(const std::filesystem::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 && (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

} // namespace vantrel::cli
