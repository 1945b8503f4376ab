#pragma once
// What vantrel-send prints, in one place: the server's answer on stdout, exactly as the
// window's result area would hold it; our notices, findings and latencies on stderr,
// one line each, with any server text in them made safe for a terminal.

#include "net/http_client.h"
#include "platform/reply_check.h"

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

struct Streams {
    std::ostream& out;
    std::ostream& err;
    // A reply shown on a terminal has its controls made visible; piped, it is exact.
    bool outIsTerminal = false;
};

class Report {
public:
    explicit Report(const Streams& streams) : streams_(streams) {}

    // One notice line on stderr; `utf8` may quote server text.
    void say(std::string_view utf8) const;
    // The reply's text on stdout. `separate`: a run of replies, each on its own lines.
    void reply(const std::string& text, bool separate) const;
    // The exact request bytes on stderr, less the token and cookies, or why the client will
    // not send them.
    void request(const net::HttpClient::RequestPreview& preview) const;
    // An encrypted push as it was before encryption, on stderr under a line naming it.
    void pushBeforeEncryption(const std::string& xml) const;
    // No status came back: the window's notice and the step that failed.
    void transportFailure(const net::HttpOutcome& outcome) const;
    // An error status: its body on stdout, the window's server-error notice on stderr.
    void serverError(const net::HttpOutcome& outcome, bool separate) const;
    // Reports an outcome that is no reply (no status, or an error status) and returns
    // true; returns false for a reply, which is the caller's to show.
    bool failure(const net::HttpOutcome& outcome, bool separate) const;
    // Prints each finding with its severity, or that there was no error; returns whether
    // the reply fails: on an error, and with `strict` on a warning too.
    bool checkResult(const platform::ReplyCheck& check, bool strict) const;
    // min / median / max, and how many missed the platform's deadline.
    void latencies(const std::vector<std::chrono::microseconds>& latencies) const;

private:
    const Streams& streams_;
};

std::string milliseconds(std::chrono::microseconds latency); // "12.3 ms"
// "send 2 of 5: 12.3 ms", and whether it missed the platform's deadline.
std::string sendLatencyLine(int number, int sends, std::chrono::microseconds latency);
// The first 200 bytes in quotes, or "an empty body".
std::string quotedBody(const std::string& body);

} // namespace vantrel::cli
