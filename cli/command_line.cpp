#include "cli/command_line.h"

#include "message/message_type.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <array>
#include <utility>

namespace vantrel::cli {

namespace {

constexpr std::array<std::pair<const char*, int>, 6> kTypeNames{{
    {"text", kTextMessage},
    {"click", kMenuClickEvent},
    {"subscribe", kSubscribeEvent},
    {"unsubscribe", kUnsubscribeEvent},
    {"image", kImageMessage},
    {"location", kLocationMessage},
}};

const char* const kDescription =
    "Plays the WeChat/QQ official-account platform from the command line: composes the\n"
    "push message the platform POSTs when a follower acts, sends it to your server and\n"
    "prints the reply on stdout. Notices and findings go to stderr.\n"
    "\n"
    "--url, --token, --from and --to default to url, Token, FromUserName and ToUserName\n"
    "in the config.ini beside this program (the file the vantrel window saves).\n"
    "Where this program's folder is not writable (an installed copy), that file is\n"
    "$XDG_CONFIG_HOME/vantrel/config.ini (~/.config/vantrel/config.ini) instead.\n"
    "Without --sign the request goes to URL?token=TOKEN, as the window sends it.\n"
    "\n"
    "Exit status:\n"
    "  0  the server replied (and --check / --verify found nothing)\n"
    "  1  the server answered with an error status, or --check / --verify found problems\n"
    "  2  nothing was sent or no answer came back (missing field, bad usage,\n"
    "     unreachable server)";

std::string local8(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

ParsedCommandLine usageError(std::string message) {
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::UsageError;
    parsed.error = std::move(message);
    return parsed;
}

// A count of 1 or more, or -1.
int countFrom(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= 1 ? value : -1;
}

} // namespace

int messageTypeNamed(const QString& name) {
    for (const auto& [typeName, type] : kTypeNames) {
        if (name == QLatin1String(typeName)) {
            return type;
        }
    }
    return 0;
}

ParsedCommandLine parseCommandLine(const QStringList& arguments,
                                   const settings::StoredFields& stored) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    const QCommandLineOption helpOption(QStringList{"h", "help"}, "Show this help.");
    const QCommandLineOption url("url", "Server URL (config.ini: url).", "URL");
    const QCommandLineOption token("token", "Token (config.ini: Token).", "TOKEN");
    const QCommandLineOption from("from", "Follower OpenID (config.ini: FromUserName).", "OPENID");
    const QCommandLineOption to("to", "Official account ID (config.ini: ToUserName).", "ACCOUNT");
    const QCommandLineOption type(
        "type", "Message type: text, click, subscribe, unsubscribe, image or location.", "TYPE",
        "text");
    const QCommandLineOption content(
        "content", "Keyword (text), menu event key (click) or picture address (image).", "TEXT");
    const QCommandLineOption x("x", "Location X (location); --x X works too.", "X");
    const QCommandLineOption y("y", "Location Y (location); --y Y works too.", "Y");
    const QCommandLineOption sign(
        "sign", "Address the request as the platform does: signature, timestamp, nonce and "
                "openid in the query instead of the token.");
    const QCommandLineOption verify(
        "verify", "Run the URL-verification handshake (a signed GET with echostr) instead of "
                  "sending a message; passes when the body is exactly echostr.");
    const QCommandLineOption showRequest(
        "show-request", "Print the exact request (request line, headers, body) to stderr "
                        "before sending.");
    const QCommandLineOption check(
        "check", "Check the reply as the platform checks a passive reply and print each "
                 "finding.");
    const QCommandLineOption repeat("repeat",
                                    "Send N messages, each composed anew; print each latency and "
                                    "min/median/max.",
                                    "N");
    const QCommandLineOption retry(
        "retry",
        "Send the same message N times (same MsgId and CreateTime), as the platform "
        "retries a message it got no reply to; print latencies as --repeat does.",
        "N");
    parser.addOptions({helpOption, url, token, from, to, type, content, x, y, sign, verify,
                       showRequest, check, repeat, retry});

    if (!parser.parse(arguments)) {
        return usageError(parser.errorText().toStdString());
    }
    if (parser.isSet(helpOption)) {
        ParsedCommandLine parsed;
        parsed.action = ParsedCommandLine::Action::Help;
        parsed.help = parser.helpText().toStdString();
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return usageError("unexpected argument: " +
                          parser.positionalArguments().front().toStdString());
    }

    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Run;
    SendPlan& plan = parsed.plan;
    plan.url = parser.isSet(url) ? local8(parser.value(url)) : stored.url;
    plan.token = parser.isSet(token) ? local8(parser.value(token)) : stored.token;
    plan.fromUserName = parser.isSet(from) ? local8(parser.value(from)) : stored.fromUserName;
    plan.toUserName = parser.isSet(to) ? local8(parser.value(to)) : stored.toUserName;
    plan.messageType = messageTypeNamed(parser.value(type));
    if (plan.messageType == 0) {
        return usageError("unknown message type \"" + parser.value(type).toStdString() +
                          "\": use text, click, subscribe, unsubscribe, image or location");
    }
    plan.content = local8(parser.value(content));
    plan.locationX = local8(parser.value(x));
    plan.locationY = local8(parser.value(y));
    plan.sign = parser.isSet(sign);
    plan.showRequest = parser.isSet(showRequest);
    plan.check = parser.isSet(check);

    if (parser.isSet(repeat) && parser.isSet(retry)) {
        return usageError("--repeat and --retry cannot be combined");
    }
    for (const auto* option : {&repeat, &retry}) {
        if (parser.isSet(*option)) {
            plan.sends = countFrom(parser.value(*option));
            if (plan.sends < 0) {
                return usageError("--" + option->names().front().toStdString() +
                                  " needs a whole number of 1 or more");
            }
            plan.reportLatency = true;
            plan.sameMessageEachTime = option == &retry;
        }
    }

    if (parser.isSet(verify)) {
        plan.mode = SendMode::Verify;
        if (plan.check || plan.reportLatency) {
            return usageError("--verify cannot be combined with --check, --repeat or --retry");
        }
    }
    return parsed;
}

} // namespace vantrel::cli
