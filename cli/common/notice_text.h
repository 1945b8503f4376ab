#pragma once
// The window's notices (message/notices.h) as vantrel-send prints them: in the run's
// language like every other line. The window keeps its Chinese texts; here each has an
// English source whose Chinese translation is that very text.

#include <string>
#include <string_view>

namespace vantrel::cli {

// `notice` is one of the window's notices, or one of them followed by more text (a
// transport notice and its reason); anything else comes back unchanged. UTF-8.
std::string noticeText(std::string_view notice);

} // namespace vantrel::cli
