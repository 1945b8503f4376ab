// The small system-call files, one per system: the same checks run against the POSIX
// files on Linux and against the Windows ones under Wine.

#include "cli/common/terminal_text.h"
#include "message/local_clock.h"
#include "message/seed_source.h"
#include "platform/process_tag.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The C library's own idea of the local time, a second way to the same answer.
std::tm libraryLocalTime(std::time_t when) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    return local;
}

TEST(LocalClock, AgreesWithTheCLibrarysLocalTime) {
    // Read between two readings of the C library's clock that fall in the same second,
    // so both sides saw the same moment; a second boundary in between tries again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const vantrel::LocalTimeFields fields = vantrel::localTimeNow();
        if (std::time(nullptr) != before) {
            continue;
        }
        const std::tm expected = libraryLocalTime(before);
        EXPECT_EQ(fields.day, expected.tm_mday);
        EXPECT_EQ(fields.hour, expected.tm_hour);
        EXPECT_EQ(fields.minute, expected.tm_min);
        EXPECT_EQ(fields.second, expected.tm_sec);
        return;
    }
    FAIL() << "the clock never held still for one second";
}

TEST(SeedCounter, TicksFasterThanMilliseconds) {
    const std::uint32_t first = vantrel::systemSeedCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::uint32_t second = vantrel::systemSeedCounter();
    // Unsigned difference: the low 32 bits may wrap in between. The milliseconds
    // fallback would have moved by about 2.
    EXPECT_GT(static_cast<std::uint32_t>(second - first), 1000u);
}

TEST(ProcessTag, IsTheProcessIdTheCRuntimeReports) {
#ifdef _WIN32
    const auto id = static_cast<std::uint32_t>(_getpid());
#else
    const auto id = static_cast<std::uint32_t>(::getpid());
#endif
    EXPECT_EQ(vantrel::platform::currentProcessTag(), id);
}

// Runs `check` with the C stream `fd` pointed at a file, then puts it back.
void withStreamInFile(int fd, const std::function<void()>& check) {
    const auto file = std::filesystem::temp_directory_path() / "vantrel-terminal-check.txt";
    std::fflush(nullptr);
#ifdef _WIN32
    const int saved = _dup(fd);
    const int redirected = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC, 0600);
    ASSERT_GE(redirected, 0);
    ASSERT_EQ(_dup2(redirected, fd), 0);
    check();
    _dup2(saved, fd);
    _close(redirected);
    _close(saved);
#else
    const int saved = ::dup(fd);
    const int redirected = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(redirected, 0);
    ASSERT_GE(::dup2(redirected, fd), 0);
    check();
    ::dup2(saved, fd);
    ::close(redirected);
    ::close(saved);
#endif
    std::filesystem::remove(file);
}

TEST(TerminalCheck, AStreamSentToAFileIsNoTerminal) {
    withStreamInFile(1, [] { EXPECT_FALSE(vantrel::cli::isStdoutTerminal()); });
    withStreamInFile(2, [] { EXPECT_FALSE(vantrel::cli::isStderrTerminal()); });
}

} // namespace
