#include "cli/scenario/scenario_variables.h"

#include "platform/user_text.h"

#include <algorithm>

namespace vantrel::cli {

namespace {

// Walks `text`, handing each literal piece and each variable name to the callbacks.
template <typename Literal, typename Variable>
std::optional<std::string> walk(std::string_view text, Literal literal, Variable variable) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto dollar = text.find('$', at);
        if (dollar == std::string_view::npos) {
            literal(text.substr(at));
            break;
        }
        literal(text.substr(at, dollar - at));
        if (text.substr(dollar).starts_with("$${")) {
            literal("${");
            at = dollar + 3;
        } else if (text.substr(dollar).starts_with("${")) {
            const auto close = text.find('}', dollar + 2);
            if (close == std::string_view::npos) {
                return translated("ScenarioVariables",
                                  "\"${\" without a closing \"}\" (write $${ for a "
                                  "literal ${)")();
            }
            const auto name = text.substr(dollar + 2, close - dollar - 2);
            if (!isVariableName(name)) {
                return translated("ScenarioVariables", "\"${%1}\" is not a variable name (letters, "
                                                       "digits and _)")(name);
            }
            variable(name);
            at = close + 1;
        } else {
            literal("$");
            at = dollar + 1;
        }
    }
    return std::nullopt;
}

} // namespace

bool isVariableName(std::string_view name) {
    const auto word = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    return !name.empty() && !(name[0] >= '0' && name[0] <= '9') &&
           std::all_of(name.begin(), name.end(), word);
}

VariableUses variablesIn(std::string_view text) {
    VariableUses uses;
    uses.error = walk(
        text, [](std::string_view) {},
        [&uses](std::string_view name) { uses.names.emplace_back(name); });
    return uses;
}

std::string expandVariables(std::string_view text,
                            const std::map<std::string, std::string>& values) {
    std::string out;
    out.reserve(text.size());
    walk(
        text, [&out](std::string_view piece) { out += piece; },
        [&out, &values](std::string_view name) {
            const auto found = values.find(std::string(name));
            out += found != values.end() ? found->second : "${" + std::string(name) + "}";
        });
    return out;
}

} // namespace vantrel::cli
