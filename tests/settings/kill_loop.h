#pragma once
// Running work in a child process and killing it outright at a chosen moment: no
// destructor, no flush, no clean-up runs, as when the machine's user or its OOM killer
// ends the program.

#include <chrono>
#include <functional>

namespace vantrel::settings::test {

enum class ChildEnd { Killed, Finished, Failed };

// Starts a child that runs `work`, kills it (SIGKILL) after `delay`, and waits until it
// is gone. `Finished` when `work` had already returned, `Failed` when it threw.
ChildEnd runAndKill(const std::function<void()>& work, std::chrono::microseconds delay);

} // namespace vantrel::settings::test
