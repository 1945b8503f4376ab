// POSIX: fork, SIGKILL, waitpid. The child is a copy of the parent and calls the work
// directly.

#include "kill_loop.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantrel::settings::test {
namespace {

std::map<std::string, ChildWork>& works() {
    static std::map<std::string, ChildWork> known;
    return known;
}

} // namespace

bool defineChildWork(const char* name, ChildWork work) {
    works()[name] = work;
    return true;
}

ChildEnd runAndKill(const char* work, const ChildArguments& arguments,
                    std::chrono::microseconds delay) {
    const ChildWork run = works().at(work);
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        int status = 0;
        try {
            run(arguments);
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
