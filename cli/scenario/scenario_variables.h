#pragma once
// "${name}" in a scenario's texts: the follower, the account, the time, and values
// captured from earlier replies. "$${" stands for a literal "${".

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

// Names every step can use.
inline constexpr std::string_view kBuiltInVariables[] = {"follower", "account", "now"};

// The variables `text` uses, in order, or why it cannot be read ("${" without "}", a
// name that is not letters, digits and "_").
struct VariableUses {
    std::vector<std::string> names;
    std::optional<std::string> error;
};
VariableUses variablesIn(std::string_view text);

bool isVariableName(std::string_view name);

// `text` with each variable replaced by its value; a name without a value stays as written.
std::string expandVariables(std::string_view text,
                            const std::map<std::string, std::string>& values);

} // namespace vantrel::cli
