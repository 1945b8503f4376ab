#pragma once
// Reading a scenario file (YAML). Every mistake is reported with the file, the line and
// the column it is on, and what is wrong; keys the format does not have are mistakes too,
// so a typo never turns a check off.

#include "cli/scenario/scenario.h"

#include <cstddef>
#include <string>
#include <variant>

namespace vantrel::cli {

// A scenario file, and a body file it names, is read up to this size.
inline constexpr std::size_t kMaxScenarioFileBytes = 1024 * 1024;

using ScenarioLoad = std::variant<Scenario, ScenarioError>;

ScenarioLoad loadScenario(const std::string& path, const ScenarioOverrides& overrides);

// `text` as the content of `file`; body files are looked for in `folder`.
ScenarioLoad parseScenario(const std::string& text, const std::string& file,
                           const std::string& folder, const ScenarioOverrides& overrides);

} // namespace vantrel::cli
