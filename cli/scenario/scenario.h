#pragma once
// A scenario: a server's whole conversation written down once (a follower subscribes,
// taps a menu, sends text, the platform retries) and replayed as a test, step by step.
// Texts are UTF-8 as the file holds them; "${name}" marks a variable, filled in when the
// step runs.

#include "platform/api/fault_plan.h"
#include "platform/outgoing_push.h"
#include "platform/reply_check.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::cli {

enum class Traffic {
    Platform, // the platform's own pushes, signature, encryption and clock
    Window,   // the vantrel window's bytes: its six types, URL?token=
};

enum class Dedupe {
    None,
    Same, // every delivery of the same push gets the same reply
    Once, // the first gets the reply, each later one an empty body or "success"
};

enum class TextMatch { Equals, Contains, Matches };

struct ContentExpectation {
    TextMatch match = TextMatch::Equals;
    std::string value; // a regular expression for Matches
};

// An element by path: its first occurrence equals `values[0]`, or, given a list, the
// elements at that path are exactly these, in order.
struct ElementExpectation {
    std::string path;
    std::vector<std::string> values;
    bool list = false;
};

enum class ReplyPresence { Any, None, Message };

// What the server must do through the local API after the step's push: a call of the
// kind, made with success within `within` of the push.
struct ApiCallExpectation {
    std::string touser;
    std::optional<std::string> msgType;      // custom_send: text, image, news...
    std::vector<ContentExpectation> content; // custom_send: a text message's content
    std::optional<std::string> templateId;   // template_send
    std::chrono::milliseconds within{platform::kReplyDeadline};
};

// The account's menu as the API holds it, by `within` of the push.
struct MenuExpectation {
    std::optional<std::vector<std::string>> buttons; // the top-level names, in order
    std::vector<std::string> keys;                   // each a key somewhere in the menu
    std::chrono::milliseconds within{platform::kReplyDeadline};
};

struct ApiExpectation {
    std::optional<ApiCallExpectation> customSend;
    std::optional<ApiCallExpectation> templateSend;
    std::optional<MenuExpectation> menu;
};

struct Expectation {
    int status = 200;
    ReplyPresence presence = ReplyPresence::Any;
    std::optional<std::string> msgType;
    std::vector<ContentExpectation> content;
    std::optional<int> articleCount;
    std::optional<std::vector<std::string>> titles;
    std::vector<ElementExpectation> elements;
    bool clean = false; // nothing the platform's passive-reply rules would reject
    std::chrono::milliseconds within = platform::kReplyDeadline;
    std::optional<ApiExpectation> api;
};

// A step's own encryption, in place of the scenario's.
struct StepEncryption {
    platform::EncryptionMode mode = platform::EncryptionMode::Plain;
    std::string aesKey;
    std::string appId;
};

struct Step {
    std::string name;
    int line = 0;                                            // where the step starts in the file
    std::string push = "text";                               // a push type of the traffic
    std::vector<std::pair<std::string, std::string>> fields; // element or option -> value
    std::optional<std::string> body;                         // a body file's bytes
    Expectation expect;
    std::vector<std::pair<std::string, std::string>> captures; // variable -> element path
    int deliveries = 1;                                        // retry: N
    std::chrono::milliseconds retrySpacing{0};
    Dedupe dedupe = Dedupe::None;
    std::optional<StepEncryption> encryption;
    // The local API's faults while this step runs; cleared when it ends.
    std::vector<platform::api::FaultRule> apiFaults;
    // scan: a follower scans this QR code ticket ("latest": the one the server created
    // last) and the API sends its SCAN or subscribe push, in place of the step's own push.
    std::optional<std::string> scan;
    // api_window: closed: the follower's last act is older than the 48 hours and this push
    // is not noted, so the server's customer-service messages get 45015.
    bool closeWindow = false;
};

// The platform's API for the run: started in-process, or one already running whose
// state file the run shares.
struct ScenarioApi {
    std::string attachedState; // a running vantrel-api's state file; empty: in-process
    std::string appId;
    std::string secret; // from VANTREL_APP_SECRET or secret_file:, never the file itself
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
    std::string state = ":memory:";
};

struct Scenario {
    std::string file; // as given
    std::string name;
    std::string url;
    std::string token;
    std::string follower; // the follower's OpenID: FromUserName, the query's openid
    std::string account;  // the account's ID: ToUserName
    Traffic traffic = Traffic::Platform;
    platform::EncryptionMode encryption = platform::EncryptionMode::Plain;
    std::string aesKey;
    std::string appId;
    std::string caFile; // relative paths are resolved against the scenario's folder
    bool insecure = false;
    bool strict = false; // --strict: a warning of check: clean fails its step too
    std::vector<Step> steps;
    std::optional<ScenarioApi> api;
};

// Where a scenario file is wrong; line and column count from 1 (0: the whole file).
struct ScenarioError {
    std::string file;
    int line = 0;
    int column = 0;
    std::string message;

    std::string text() const; // "file:line:column: message"
};

// Values from the command line that win over the file's.
struct ScenarioOverrides {
    std::string url;
    std::string token;
    std::string follower;
    std::string account;
    std::string caFile;
    bool insecure = false;
    std::string aesKey; // used when the file's encryption mode needs one
    std::string appId;
    std::string appSecret; // VANTREL_APP_SECRET, for api:
};

} // namespace vantrel::cli
