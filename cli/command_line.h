#pragma once
// vantrel-send's command line: what to send, where, and how often.

#include "settings/stored_fields.h"

#include <QStringList>

#include <string>

namespace vantrel::cli {

enum class SendMode {
    Message, // POST one composed push message (or a run of them)
    Verify,  // the URL-verification GET handshake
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
    int sends = 1;
    bool sameMessageEachTime = false; // --retry: one composition, sent `sends` times
    bool reportLatency = false;       // --repeat or --retry given
};

struct ParsedCommandLine {
    enum class Action { Run, Help, UsageError };
    Action action = Action::UsageError;
    SendPlan plan;
    std::string error; // UTF-8, for UsageError
    std::string help;  // UTF-8, for Help
};

// `arguments` includes the program name first, as QCoreApplication::arguments() does.
// Values missing from the command line come from `stored` (config.ini beside the program).
ParsedCommandLine parseCommandLine(const QStringList& arguments,
                                   const settings::StoredFields& stored);

// "text" -> 1 ... "location" -> 6; 0 for an unknown name.
int messageTypeNamed(const QString& name);

} // namespace vantrel::cli
