#pragma once
// Writing a whole buffer to an open file: the system may take it in pieces, and a piece
// of nothing is a failure rather than a reason to try forever (one small file per system).

#include <string_view>

namespace vantrel::settings {

#ifdef _WIN32
using NativeFile = void*; // a HANDLE
#else
using NativeFile = int; // a file descriptor
#endif

// False once the system refuses a piece; the system's last error says why.
bool writeAll(NativeFile file, std::string_view contents);

} // namespace vantrel::settings
