// POSIX: fork, SIGKILL, waitpid. The Windows counterpart starts the test program again
// with CreateProcessW (an argument names the work) and ends it with TerminateProcess,
// which likewise runs nothing of the program's own.

#include "kill_loop.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantrel::settings::test {

ChildEnd runAndKill(const std::function<void()>& work, std::chrono::microseconds delay) {
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        int status = 0;
        try {
            work();
        } catch (...) {
            status = 1;
        }
        ::_exit(status); // nothing of the parent's (test framework, buffers) runs here
    }
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        return ChildEnd::Killed;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::Finished : ChildEnd::Failed;
}

} // namespace vantrel::settings::test
