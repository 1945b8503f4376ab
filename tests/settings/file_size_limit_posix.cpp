#include "file_size_limit.h"

#include <csignal>
#include <stdexcept>

namespace vantrel::settings::test {

FileSizeLimit::FileSizeLimit(std::size_t bytes) {
    // Past the limit the kernel also sends SIGXFSZ, which would end the test process.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    if (::getrlimit(RLIMIT_FSIZE, &previous_) != 0) {
        throw std::runtime_error("getrlimit failed");
    }
    rlimit limited = previous_;
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) {
        throw std::runtime_error("setrlimit failed");
    }
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
}

} // namespace vantrel::settings::test
