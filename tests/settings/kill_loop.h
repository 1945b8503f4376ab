#pragma once
// Running work in a child process and killing it outright at a chosen moment: no
// destructor, no flush, no clean-up runs, as when the machine's user or its OOM killer
// ends the program.

#include <chrono>
#include <string>
#include <vector>

namespace vantrel::settings::test {

enum class ChildEnd { Killed, Finished, Failed };

// The work is a plain function known by name, with text arguments: Windows has no fork,
// so there the child is a fresh start of the test program, which must find it again.
using ChildArguments = std::vector<std::string>;
using ChildWork = void (*)(const ChildArguments&);

// Makes `work` known as `name`; call it to initialise a constant at namespace scope, so
// that a fresh start of the program knows it before the tests run. Returns true.
bool defineChildWork(const char* name, ChildWork work);

// Starts a child that runs the work named `work`, kills it after `delay` (counted from
// the moment the work begins) and waits until it is gone. `Finished` when the work had
// already returned, `Failed` when it threw or never began.
ChildEnd runAndKill(const char* work, const ChildArguments& arguments,
                    std::chrono::microseconds delay);

} // namespace vantrel::settings::test
