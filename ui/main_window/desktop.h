#pragma once
// Opening an address with the desktop's default handler (xdg-open on Linux,
// ShellExecute "open" on Windows). Failures are silent: nothing is reported.

#include <functional>
#include <string>

namespace vantrel::ui {

// `address` is 8-bit text in the system code page, opened as written.
using AddressOpener = std::function<void(const std::string& address)>;

void openWithDesktop(const std::string& address);

} // namespace vantrel::ui
