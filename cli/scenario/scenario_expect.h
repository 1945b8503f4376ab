#pragma once
// What a step expects of the reply, judged: each shortfall in words, what was expected
// and what came back, the server's text quoted short.

#include "cli/scenario/scenario.h"
#include "net/http_client.h"
#include "platform/delivery.h"
#include "platform/reply_check.h"
#include "platform/reply_judgement.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

using Variables = std::map<std::string, std::string>;

// One delivery's answer (a status came back in time), as the platform reads it.
struct SeenReply {
    net::HttpOutcome outcome;
    std::chrono::microseconds latency{};
    platform::ReplyReading reading; // the decrypted reply when it was encrypted
};

using PushFacts = platform::PushFacts;

// Each shortfall; `check: clean` adds the check's errors, and its warnings too when
// `strict`, else puts them in `warnings`.
std::vector<std::string> judgeReply(const Expectation& expect, const SeenReply& seen,
                                    const PushFacts& push, const Variables& variables, bool strict,
                                    std::vector<std::string>& warnings);

// The deliveries of one push, each answered or not (nullopt: no answer in time).
std::vector<std::string> judgeDedupe(Dedupe dedupe,
                                     const std::vector<std::optional<SeenReply>>& deliveries);

// Fills `variables` from the reply; says what could not be captured.
std::vector<std::string>
captureValues(const std::vector<std::pair<std::string, std::string>>& captures,
              const SeenReply& seen, Variables& variables);

// Values go into a regular expression as the text they are: a captured ".*" is a dot and
// a star, so the server that supplied it cannot decide whether its own text matches.
Variables asRegexLiterals(const Variables& variables);

// Server text for a message: quoted, cut short when long.
std::string quotedServerText(std::string_view text);

} // namespace vantrel::cli
