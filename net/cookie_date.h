#pragma once
// The date of a cookie's Expires attribute, read as browsers read it: tolerant of
// the many forms servers send ("Wed, 21 Oct 2015 07:28:00 GMT", "21-Oct-15 ...").

#include <chrono>
#include <optional>
#include <string_view>

namespace vantrel::net {

// UTC; empty when the text holds no usable date.
std::optional<std::chrono::system_clock::time_point> parseCookieDate(std::string_view text);

} // namespace vantrel::net
