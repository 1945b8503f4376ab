// The target of an API request: path and query decoded, and the query as the call log
// keeps it, with secret and access_token blanked.

#include "fuzz_check.h"
#include "platform/api/api_service.h"
#include "platform/api/query_string.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const std::string target(reinterpret_cast<const char*>(data), size);
    const auto parsed = platform::api::parseTarget(target);
    if (parsed) {
        fuzz::require(parsed->query.size() <= platform::api::kMaxQueryPairs, "pairs bounded");
        fuzz::require(parsed->path.size() <= target.size(), "decoding never grows the path");
    }
    // In the call log every secret or access_token pair keeps its name and nothing else.
    const auto blanked = platform::api::blankedQuery(target);
    std::string_view logged = blanked;
    while (!logged.empty()) {
        const auto end = logged.find('&');
        const auto pair = logged.substr(0, end);
        logged = end == std::string_view::npos ? std::string_view{} : logged.substr(end + 1);
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const auto name = platform::api::percentDecoded(pair.substr(0, equals));
        if (name == "secret" || name == "access_token") {
            fuzz::require(pair.substr(equals + 1) == "***", "a secret never reaches the call log");
        }
    }
    return 0;
}
