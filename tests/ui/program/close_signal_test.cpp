// SIGINT, SIGTERM and SIGHUP end the program the way its close button does: the fields
// are saved to config.ini beside the executable, then the program exits normally.
// Linux: the test learns from /proc when the program has taken over the signal.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Limits on waiting for the program, so a program that never gets there fails the test
// rather than hanging it.
constexpr auto kStartLimit = 30s;
constexpr auto kEndLimit = 30s;
constexpr auto kPollStep = 20ms;

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether `pid` catches `signal` with a handler of its own (the SigCgt mask).
bool catches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("SigCgt:")) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return ((mask >> (signal - 1)) & 1u) != 0;
        }
    }
    return false;
}

class ScratchCopy {
public:
    ScratchCopy() {
        char pattern[] = "/tmp/vantrel-signal-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        fs::copy_file(VANTREL_PROGRAM, folder_ / "vantrel");
    }
    ~ScratchCopy() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    ScratchCopy(const ScratchCopy&) = delete;
    ScratchCopy& operator=(const ScratchCopy&) = delete;

    fs::path program() const { return folder_ / "vantrel"; }
    fs::path settings() const { return folder_ / "config.ini"; }

private:
    fs::path folder_;
};

struct Ending {
    bool exited = false;
    int status = -1;
};

// Waits for the child within the limit; kills it when the limit passes.
Ending waitForEnd(pid_t pid) {
    int status = 0;
    for (auto waited = 0ms; waited < kEndLimit; waited += kPollStep) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return {WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
        }
        std::this_thread::sleep_for(kPollStep);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return {};
}

class CloseSignal : public ::testing::TestWithParam<int> {};

TEST_P(CloseSignal, SavesTheFieldsAndExitsNormally) {
    const int signal = GetParam();
    ScratchCopy copy;
    // LF line breaks and four keys missing: the close's save shows in the bytes.
    {
        std::ofstream(copy.settings(), std::ios::binary)
            << "[vantrel]\nurl=http://127.0.0.1:1/wx\nmsg=hello\n";
    }
    const std::string program = copy.program().string();
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);

    bool ready = false;
    for (auto waited = 0ms; !ready && waited < kStartLimit; waited += kPollStep) {
        ready = catches(pid, signal);
        if (!ready) {
            std::this_thread::sleep_for(kPollStep);
        }
    }
    EXPECT_TRUE(ready) << "the program never took over the signal";
    ::kill(pid, signal);
    const Ending end = waitForEnd(pid);

    EXPECT_TRUE(end.exited) << "killed by the signal, or still running";
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(fileBytes(copy.settings()), "[vantrel]\nurl=http://127.0.0.1:1/wx\nmsg=hello\n"
                                          "Token=\nFromUserName=\nToUserName=\nllurl=\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, CloseSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return std::string(sigabbrev_np(row.param));
                         });

} // namespace
