// The target of an API request: path and query decoded, and the query as the call log
// keeps it, with secret and access_token blanked.

#include "fuzz_check.h"
#include "platform/api/api_service.h"
#include "platform/api/query_string.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const std::string target(reinterpret_cast<const char*>(data), size);
    const auto parsed = platform::api::parseTarget(target);
    if (parsed) {
        fuzz::require(parsed->query.size() <= platform::api::kMaxQueryPairs, "pairs bounded");
        fuzz::require(parsed->path.size() <= target.size(), "decoding never grows the path");
    }
    const auto logged = platform::api::blankedQuery(target);
    if (parsed) {
        for (const char* name : {"secret", "access_token"}) {
            const auto found = parsed->query.find(name);
            if (found != parsed->query.end() && found->second.size() > 3 &&
                target.find(found->second) == target.find('?') + 1 + std::string(name).size() + 1) {
                fuzz::require(logged.find(found->second) == std::string::npos,
                              "a secret never reaches the call log");
            }
        }
    }
    return 0;
}
