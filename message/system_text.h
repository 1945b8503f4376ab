#pragma once
// The program's text model: 8-bit text in the system code page (the ANSI code page on
// Windows, UTF-8 on Linux), exactly as the window's fields deliver it.

#include <string>
#include <string_view>

namespace vantrel {

std::string systemFromUtf8(std::string_view utf8);
std::string utf8FromSystem(std::string_view systemText);

} // namespace vantrel
