#pragma once
// The query of a request's target, as the platform's API reads it: name=value pairs
// split on '&', percent and '+' decoded, the first of a repeated name winning. Bounded,
// since the target comes from outside.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform::api {

struct Target {
    std::string path; // decoded, without the query
    std::map<std::string, std::string> query;
};

inline constexpr std::size_t kMaxQueryPairs = 64;

// nullopt when the target is not a path ("/...") or holds more than kMaxQueryPairs pairs.
std::optional<Target> parseTarget(std::string_view target);

std::string percentDecoded(std::string_view text);

} // namespace vantrel::platform::api
