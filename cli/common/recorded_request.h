#pragma once
// A request kept in a report (scenario output, JUnit, --show-request) outlives the run and
// travels with CI logs; the secrets it carried stay behind.

#include <string>
#include <string_view>

namespace vantrel::cli {

// `request` (request line, headers, body) with the value of each `token=` query parameter
// of the request line and of each Cookie header replaced by "***".
std::string withSecretsBlanked(std::string_view request);

} // namespace vantrel::cli
