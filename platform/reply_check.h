#pragma once
// Judges a server's answer as the platform judges a passive reply, and says in words
// what it would reject.

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::platform {

struct ReplyExpectation {
    std::string followerOpenId; // the message's FromUserName: the reply goes back to it
    std::string accountId;      // the message's ToUserName: the reply comes from it
    std::int64_t nowSeconds = 0;
};

struct ReplyCheck {
    bool noReply = false;              // an empty body or "success": valid, nothing shown
    std::vector<std::string> findings; // each one a reason the platform would reject it
};

// `body` is the reply's bytes as received; texts are UTF-8.
ReplyCheck checkPassiveReply(const std::string& body, const ReplyExpectation& expected);

} // namespace vantrel::platform
