#pragma once
// vantrel-send's command line: what to send, where, and how often.

#include "platform/outgoing_push.h"
#include "settings/stored_fields.h"

#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::cli {

enum class SendMode {
    Message, // POST one composed push message (or a run of them)
    Verify,  // the URL-verification GET handshake
};

// What `--platform` changes: the platform's own pushes, request and clock.
struct PlatformPlan {
    bool enabled = false;
    std::string typeName = "text"; // a name from the platform's catalogue
    // --field Name=Value, in order; friendly options (--content, --x, --y) come first.
    std::vector<std::pair<std::string, std::string>> fields;
    platform::EncryptionMode encryption = platform::EncryptionMode::Plain; // --encrypt
    std::string aesKey; // the 43-character EncodingAESKey
    std::string appId;
    bool retryLikePlatform = true; // --no-retry: one delivery, however long it takes
    bool probeForgery = false;
};

// What `--load` asks for: many followers' pushes at once, for a while.
struct LoadPlan {
    bool enabled = false;
    double rate = 0; // pushes per second; 0: as fast as the server answers (--rate max)
    std::chrono::milliseconds duration{10'000};
    int connections = 10;
    int followers = 1000; // FromUserName and the query's openid vary over this many
    int threads = 0;      // 0: one per core
    std::optional<std::string> jsonFile;
    std::optional<std::string> reportFile; // --report: the HTML page
    // --api HOST:PORT: the platform's API served for the run, each push timed to the first
    // customer-service message its follower gets; later than `patience` counts as late.
    struct Api {
        std::string host;
        std::uint16_t port = 0;
        std::string appId;
        std::string secret; // VANTREL_APP_SECRET
    };
    std::optional<Api> api;
    std::chrono::milliseconds patience{5000};
};

// Texts are 8-bit in the system code page, like the window's fields.
struct SendPlan {
    SendMode mode = SendMode::Message;
    std::string url;
    std::string token;
    std::string fromUserName; // follower OpenID
    std::string toUserName;   // official account ID
    int messageType = 1;
    std::string content;
    std::string locationX;
    std::string locationY;
    bool sign = false;
    bool showRequest = false;
    bool check = false;
    bool strict = false; // --strict: a warning of the check fails too, not only an error
    int sends = 1;
    bool sameMessageEachTime = false; // --retry: one composition, sent `sends` times
    bool reportLatency = false;       // --repeat or --retry given
    PlatformPlan platform;
    std::optional<std::string> bodyFile;              // --body FILE, "-" for stdin
    std::vector<std::string> headerEdits;             // --header "Name: value" / "Name:"
    std::string caFile;                               // --cacert
    bool insecure = false;                            // --insecure
    std::optional<std::chrono::milliseconds> timeout; // --timeout
    // --scenario FILE (repeatable): the files' steps instead of one send. --url, --token,
    // --from, --to, --aes-key, --appid, --cacert and --insecure then override the files'
    // values, and config.ini is not read.
    std::vector<std::string> scenarioFiles;
    std::string junitFile; // --junit FILE
    // --api-state FILE (or VANTREL_API_STATE): vantrel-api's state, told of each follower
    // a platform-mode push came from, which opens its 48-hour window.
    std::string apiStateFile;
    LoadPlan load;
};

struct ParsedCommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::UsageError;
    SendPlan plan;
    std::string error; // UTF-8, for UsageError
    std::string help;  // UTF-8, for Help and Version
    // UTF-8 warnings for stderr that do not stop the run (a secret file others can read).
    std::vector<std::string> notices;
};

// `arguments` includes the program name first, as QCoreApplication::arguments() does.
// Values missing from the command line come from `stored` (config.ini beside the program);
// the token and the EncodingAESKey may also come from VANTREL_TOKEN and VANTREL_AES_KEY
// or from files (--token-file, --aes-key-file), which keep them out of the arguments.
ParsedCommandLine parseCommandLine(const QStringList& arguments,
                                   const settings::StoredFields& stored);

// "text" -> 1 ... "location" -> 6; 0 for an unknown name.
int messageTypeNamed(const QString& name);

} // namespace vantrel::cli
