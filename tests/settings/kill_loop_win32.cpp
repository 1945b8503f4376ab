// Windows: the child is the test program started again with CreateProcessW, its command
// line naming the work; TerminateProcess ends it, which like SIGKILL runs nothing of the
// program's own. The child finds its work in a GoogleTest environment, set up after every
// constant of the program exists and before any test runs.

#include "kill_loop.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace vantrel::settings::test {
namespace {

constexpr std::wstring_view kChildFlag = L"--kill-loop-child";
// Far from any exit code the work gives (0 or 1), so a kill is told from an ending.
constexpr UINT kKilledCode = 0xDEAD;
// Starting a program, under Wine above all, takes far longer than one save.
constexpr DWORD kStartLimitMs = 60'000;

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::map<std::string, ChildWork>& works() {
    static std::map<std::string, ChildWork> known;
    return known;
}

// The arguments travel in the system code page, as std::filesystem::path::string() gives.
std::wstring widened(std::string_view text) {
    const int size =
        ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string narrowed(std::wstring_view text) {
    const int size = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                          size, nullptr, nullptr);
    return narrow;
}

// One argument as CommandLineToArgvW splits it back: quoted, with backslashes doubled
// where they come before a quote.
std::wstring asArgument(std::wstring_view argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

// In a child: tells the parent the work begins, runs it and ends the process.
class ChildWorkRunner : public testing::Environment {
public:
    void SetUp() override {
        int count = 0;
        LPWSTR* raw = ::CommandLineToArgvW(::GetCommandLineW(), &count);
        if (raw == nullptr || count < 2 || kChildFlag != raw[1]) {
            ::LocalFree(raw);
            return; // the test program itself
        }
        if (count < 4) {
            ::ExitProcess(2); // never the whole suite again, in a child
        }
        const auto found = works().find(narrowed(raw[2]));
        const Handle began(::OpenEventW(EVENT_MODIFY_STATE, FALSE, raw[3]));
        ChildArguments arguments;
        for (int i = 4; i < count; ++i) {
            arguments.push_back(narrowed(raw[i]));
        }
        ::LocalFree(raw);
        if (found == works().end() || !began) {
            ::ExitProcess(2);
        }
        ::SetEvent(began.get());
        UINT status = 0;
        try {
            found->second(arguments);
        } catch (...) {
            status = 1;
        }
        ::ExitProcess(status);
    }
};

} // namespace

bool defineChildWork(const char* name, ChildWork work) {
    static const bool runnerAdded = (testing::AddGlobalTestEnvironment(new ChildWorkRunner), true);
    works()[name] = work;
    return runnerAdded;
}

ChildEnd runAndKill(const char* work, const ChildArguments& arguments,
                    std::chrono::microseconds delay) {
    static unsigned serial = 0;
    const std::wstring eventName = L"Local\\vantrel-kill-loop-" +
                                   std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(++serial);
    const Handle began(::CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
    if (!began) {
        throw std::runtime_error("CreateEventW failed");
    }
    std::wstring self(32'768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));

    std::wstring commandLine = asArgument(self) + L" " + std::wstring(kChildFlag) + L" " +
                               asArgument(widened(work)) + L" " + asArgument(eventName);
    for (const auto& argument : arguments) {
        commandLine += L" " + asArgument(widened(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    // Under Wine on a busy machine a start now and then fails for want of resources that
    // the ended children free a moment later; a few tries tell that from a real fault.
    bool startedChild = false;
    DWORD lastError = 0;
    for (int attempt = 0; attempt < 5 && !startedChild; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
        }
        startedChild = ::CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                        0, nullptr, nullptr, &startup, &started) != 0;
        lastError = startedChild ? 0 : ::GetLastError();
    }
    if (!startedChild) {
        throw std::runtime_error("CreateProcessW failed: error " + std::to_string(lastError));
    }
    const Handle process(started.hProcess);
    const Handle thread(started.hThread);

    // The delay counts from the start of the work, not of the process.
    HANDLE waits[2] = {began.get(), process.get()};
    const DWORD first = ::WaitForMultipleObjects(2, waits, FALSE, kStartLimitMs);
    if (first == WAIT_OBJECT_0) {
        std::this_thread::sleep_for(delay);
    }
    ::TerminateProcess(process.get(), kKilledCode); // fails harmlessly once it has ended
    ::WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    if (first != WAIT_OBJECT_0 && first != WAIT_OBJECT_0 + 1) {
        return ChildEnd::Failed; // never began
    }
    if (code == kKilledCode) {
        return ChildEnd::Killed;
    }
    return code == 0 ? ChildEnd::Finished : ChildEnd::Failed;
}

} // namespace vantrel::settings::test
