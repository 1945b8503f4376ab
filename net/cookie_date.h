#pragma once
// The date of a cookie's Expires attribute, read as browsers read it: tolerant of
// the many forms servers send ("Wed, 21 Oct 2015 07:28:00 GMT", "21-Oct-15 ...").

#include <chrono>
#include <optional>
#include <string_view>

namespace vantrel::net {

// The clock counts nanoseconds and ends in 2262; a later expiry ("31 Dec 9999" is a
// common way to say never) is kept as this one, which means the same for a program run.
inline constexpr std::chrono::sys_seconds kLatestCookieExpiry =
    std::chrono::sys_days{std::chrono::year{2200} / 1 / 1};

// UTC, at most kLatestCookieExpiry; empty when the text holds no usable date.
std::optional<std::chrono::system_clock::time_point> parseCookieDate(std::string_view text);

} // namespace vantrel::net
