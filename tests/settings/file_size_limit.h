#pragma once
// A real write failure for the settings tests. The tests run as root, who ignores
// permission bits, so a failure is made with a limit on file size, which binds root as
// well. POSIX only: Windows has no such limit.

#include <cstddef>

#include <sys/resource.h>

namespace vantrel::settings::test {

// While it lives, no file of this process can grow past `bytes`: a write beyond fails
// with EFBIG, the way a full disk fails it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace vantrel::settings::test
