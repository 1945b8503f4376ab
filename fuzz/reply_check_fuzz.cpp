// A server's answer judged by vantrel-send --check.
//
// Input: the follower's OpenID LF the account's ID LF, then the reply body.

#include "fuzz_check.h"
#include "platform/reply_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using vantrel::fuzz::require;

// The test suite's clock, so time findings are reproducible.
constexpr std::int64_t kNow = 1714036504;

std::string takeLine(std::string_view& input) {
    const auto end = std::min(input.find('\n'), input.size());
    std::string line(input.substr(0, end));
    input.remove_prefix(std::min(end + 1, input.size()));
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    vantrel::platform::ReplyExpectation expected;
    expected.followerOpenId = takeLine(input);
    expected.accountId = takeLine(input);
    expected.nowSeconds = kNow;
    const std::string body(input);

    const auto check = vantrel::platform::checkPassiveReply(body, expected);

    require(!check.noReply || check.findings.empty(), "no reply, no findings");
    require(check.noReply == (body.empty() || body == "success"),
            "only an empty body or \"success\" is no reply");
    // Our own IDs are shown whole; of the server's text only a short piece.
    const auto longest = 1024 + expected.followerOpenId.size() + expected.accountId.size();
    for (const auto& finding : check.findings) {
        require(!finding.text.empty(), "a finding says something");
        require(finding.text.size() <= longest, "a finding quotes the server briefly");
    }
    return 0;
}
