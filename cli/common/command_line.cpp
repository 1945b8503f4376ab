#include "cli/common/command_line.h"

#include "cli/common/load_options.h"
#include "cli/common/secret_file.h"
#include "message/message_type.h"
#include "platform/encryption_setup.h"
#include "platform/user_text.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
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

const char* const kDescription = QT_TRANSLATE_NOOP(
    "CommandLine",
    "Plays the WeChat/QQ official-account platform from the command line: composes the\n"
    "push message the platform POSTs when a follower acts, sends it to your server and\n"
    "prints the reply on stdout. Notices and findings go to stderr.\n"
    "\n"
    "Two kinds of traffic:\n"
    "  default     the vantrel window's bytes: URL?token=TOKEN (or the platform's signed\n"
    "              query with --sign), its headers, its values; types text, click,\n"
    "              subscribe, unsubscribe, image, location (default: text).\n"
    "  --platform  exactly what the platform sends: signed query, HTTP/1.1,\n"
    "              Content-Type: text/xml, CreateTime in Unix seconds, a unique MsgId,\n"
    "              every push type (--type list), encrypted modes (--encrypt), and the\n"
    "              platform's clock: no reply within 5 s ends a delivery, and the same push\n"
    "              is delivered again, 3 deliveries in all (--no-retry: one).\n"
    "\n"
    "--url, --token, --from and --to default to url, Token, FromUserName and ToUserName\n"
    "in the config.ini beside this program (the file the vantrel window saves).\n"
    "Where this program's folder is not writable (an installed copy), that file is\n"
    "$XDG_CONFIG_HOME/vantrel/config.ini (~/.config/vantrel/config.ini) instead.\n"
    "\n"
    "Secrets: every local user can read a program's arguments while it runs, so in CI\n"
    "pass the token and the EncodingAESKey in the environment variables VANTREL_TOKEN and\n"
    "VANTREL_AES_KEY, or in files readable by you only (--token-file, --aes-key-file).\n"
    "--token and --aes-key win over both, and expose the value.\n"
    "\n"
    "Scenarios: --scenario FILE runs a conversation written in YAML (steps, each a push\n"
    "and what its reply must be), one line per step; --junit FILE also writes JUnit XML.\n"
    "Exit status 0 all steps passed, 1 a step failed, 2 the scenario could not run.\n"
    "\n"
    "Time limits: 10 s to connect, 30 s for the whole reply (--platform, --retry and\n"
    "--verify --platform: the platform's 5 s per delivery); --timeout sets both.\n"
    "\n"
    "Exit status:\n"
    "  0  the server replied (and --check found no error, nor a warning with\n"
    "     --strict; --verify: it echoed echostr and refused the forged handshake)\n"
    "  1  the server answered with an error status, or --check / --verify /\n"
    "     --probe-forgery found problems (e.g. it accepts forged signatures)\n"
    "  2  nothing was sent or no answer came back (missing field, bad usage,\n"
    "     unreachable server)\n"
    "  3  --probe-forgery was inconclusive: the server answered the genuine and the\n"
    "     forged push alike with nothing (choose a push type it replies to)");

// QCommandLineParser's own words in the help and in its errors. Qt's catalogues are not
// shipped with this program, so its own carries them; listed here for lupdate.
[[maybe_unused]] constexpr const char* kParserTexts[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Usage: %1"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "[options]"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Options:"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Arguments:"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unknown option '%1'."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unknown options: %1."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Missing value after '%1'."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unexpected value after '%1'."),
};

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

// A secret from its option, else its file option, else its environment variable; nothing
// when none is given. An empty variable counts as none: CI systems set one empty when the
// secret is missing. The value is in the system code page, like the other texts.
std::optional<std::string> secretGiven(const QCommandLineParser& parser,
                                       const QCommandLineOption& option,
                                       const QCommandLineOption& fileOption, const char* variable,
                                       ParsedCommandLine& parsed,
                                       std::optional<std::string>& refused) {
    if (parser.isSet(option) && parser.isSet(fileOption)) {
        refused = translated("CommandLine", "--%1 and --%2 cannot be combined")(
            option.names().front(), fileOption.names().front());
        return std::nullopt;
    }
    if (parser.isSet(option)) {
        return local8(parser.value(option));
    }
    if (parser.isSet(fileOption)) {
        auto read = readSecretFile(std::filesystem::path(local8(parser.value(fileOption))),
                                   "--" + fileOption.names().front().toStdString());
        if (read.error) {
            refused = std::move(read.error);
            return std::nullopt;
        }
        if (read.warning) {
            parsed.notices.push_back(std::move(*read.warning));
        }
        return std::move(read.value);
    }
    if (const auto value = qgetenv(variable); !value.isEmpty()) {
        return value.toStdString();
    }
    return std::nullopt;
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
    parser.setApplicationDescription(QCoreApplication::translate("CommandLine", kDescription));
    const QCommandLineOption helpOption(
        QStringList{"h", "help"}, QCoreApplication::translate("CommandLine", "Show this help."));
    const QCommandLineOption versionOption(
        "version", QCoreApplication::translate("CommandLine", "Show the version."));
    const QCommandLineOption url(
        "url", QCoreApplication::translate("CommandLine", "Server URL (config.ini: url)."), "URL");
    const QCommandLineOption token(
        "token",
        QCoreApplication::translate(
            "CommandLine", "Token (VANTREL_TOKEN, config.ini: Token); other users can see it."),
        "TOKEN");
    const QCommandLineOption tokenFile(
        "token-file",
        QCoreApplication::translate("CommandLine",
                                    "Read the token from the first line of this file."),
        "FILE");
    const QCommandLineOption from(
        "from",
        QCoreApplication::translate("CommandLine", "Follower OpenID (config.ini: FromUserName)."),
        "OPENID");
    const QCommandLineOption to(
        "to",
        QCoreApplication::translate("CommandLine", "Official account ID (config.ini: ToUserName)."),
        "ACCOUNT");
    const QCommandLineOption type(
        "type",
        QCoreApplication::translate(
            "CommandLine",
            "Message type (default: text): text, click, subscribe, unsubscribe, image or "
            "location; with --platform any type of the platform's catalogue (--type list)."),
        "TYPE", "text");
    const QCommandLineOption content(
        "content",
        QCoreApplication::translate(
            "CommandLine", "Keyword (text), menu event key (click) or picture address (image)."),
        "TEXT");
    const QCommandLineOption x(
        "x", QCoreApplication::translate("CommandLine", "Location X (location); --x X works too."),
        "X");
    const QCommandLineOption y(
        "y", QCoreApplication::translate("CommandLine", "Location Y (location); --y Y works too."),
        "Y");
    const QCommandLineOption sign(
        "sign", QCoreApplication::translate(
                    "CommandLine",
                    "Address the request as the platform does: signature, timestamp, nonce and "
                    "openid in the query instead of the token."));
    const QCommandLineOption verify(
        "verify", QCoreApplication::translate(
                      "CommandLine",
                      "Run the URL-verification handshake (a signed GET with echostr) instead of "
                      "sending a message; passes when the body is exactly echostr and a second "
                      "handshake with a forged signature is not echoed."));
    const QCommandLineOption showRequest(
        "show-request",
        QCoreApplication::translate(
            "CommandLine", "Print the exact request (request line, headers, body) to stderr "
                           "before sending."));
    const QCommandLineOption check(
        "check",
        QCoreApplication::translate(
            "CommandLine",
            "Check the reply as the platform checks a passive reply and print each finding: "
            "an error (the platform drops or mangles the reply: not well-formed, wrong or "
            "missing addressing, a required element missing, JSON, a plain reply in safe "
            "mode, a failed signature, padding or AppID) fails the run; a warning (allowed "
            "but doubtful: CreateTime not in Unix seconds, more articles than the platform "
            "shows, an empty article field) is only printed."));
    const QCommandLineOption strict(
        "strict",
        QCoreApplication::translate("CommandLine", "With --check or --scenario, warnings fail the "
                                                   "run too."));
    const QCommandLineOption repeat(
        "repeat",
        QCoreApplication::translate("CommandLine",
                                    "Send N messages, each composed anew; print each latency and "
                                    "min/median/max."),
        "N");
    const QCommandLineOption retry(
        "retry",
        QCoreApplication::translate(
            "CommandLine",
            "Send the same message N times (same MsgId and CreateTime), as the platform "
            "retries a message it got no reply to; print latencies as --repeat does."),
        "N");
    const QCommandLineOption platform(
        "platform",
        QCoreApplication::translate(
            "CommandLine", "Send exactly what the platform sends (see above); implies --sign."));
    const QCommandLineOption field(
        "field",
        QCoreApplication::translate(
            "CommandLine", "Set any element of the push by name (--platform; repeatable)."),
        "NAME=VALUE");
    const QCommandLineOption body(
        "body",
        QCoreApplication::translate("CommandLine",
                                    "Send this XML body instead of a composed push (signed "
                                    "and encrypted as asked); - reads stdin."),
        "FILE");
    const QCommandLineOption header(
        "header",
        QCoreApplication::translate(
            "CommandLine", "Add or replace a request header; \"Name:\" removes it (repeatable)."),
        "NAME: VALUE");
    const QCommandLineOption encrypt(
        "encrypt",
        QCoreApplication::translate(
            "CommandLine",
            "Encrypted mode (--platform): compat (plain elements and Encrypt) or safe (Encrypt "
            "only); needs --aes-key and --appid. An encrypted reply is verified and decrypted."),
        "MODE");
    const QCommandLineOption aesKey(
        "aes-key",
        QCoreApplication::translate(
            "CommandLine",
            "The 43-character EncodingAESKey (VANTREL_AES_KEY); other users can see it."),
        "KEY");
    const QCommandLineOption aesKeyFile(
        "aes-key-file",
        QCoreApplication::translate("CommandLine",
                                    "Read the EncodingAESKey from the first line of this file."),
        "FILE");
    const QCommandLineOption appId(
        "appid", QCoreApplication::translate("CommandLine", "The official account's AppID."),
        "APPID");
    const QCommandLineOption caFile(
        "cacert",
        QCoreApplication::translate(
            "CommandLine", "Trust this CA certificate file (PEM) for https, besides the system's."),
        "FILE");
    const QCommandLineOption insecure(
        "insecure", QCoreApplication::translate(
                        "CommandLine", "Do not verify the https server's certificate (said on "
                                       "stderr every time)."));
    const QCommandLineOption probeForgery(
        "probe-forgery",
        QCoreApplication::translate(
            "CommandLine", "Also send the push with a forged signature (--platform): a server that "
                           "answers it as it answers a genuine push accepts forged signatures."));
    const QCommandLineOption noRetry(
        "no-retry",
        QCoreApplication::translate(
            "CommandLine", "With --platform, deliver once, however long the reply takes."));
    const QCommandLineOption timeout(
        "timeout",
        QCoreApplication::translate("CommandLine",
                                    "Seconds to wait for the connection and for the "
                                    "reply (default 10 and 30; --platform 10 and 5)."),
        "SECONDS");
    const QCommandLineOption scenario(
        "scenario",
        QCoreApplication::translate(
            "CommandLine",
            "Run the steps of a scenario file (YAML) and report each; repeatable. --url, --token, "
            "--from, --to, --aes-key, --appid, --cacert and --insecure override the file's "
            "values."),
        "FILE");
    const QCommandLineOption junit(
        "junit",
        QCoreApplication::translate("CommandLine",
                                    "With --scenario, also write the results as JUnit XML to "
                                    "this file."),
        "FILE");
    const QCommandLineOption apiState(
        "api-state",
        QCoreApplication::translate("CommandLine",
                                    "With --platform, note each push's follower in this "
                                    "vantrel-api state file (or VANTREL_API_STATE)."),
        "FILE");
    parser.addOption(apiState);
    parser.addOptions({helpOption,  versionOption, url,     token,   from,     to,
                       type,        content,       x,       y,       sign,     verify,
                       showRequest, check,         repeat,  retry,   platform, field,
                       body,        header,        encrypt, aesKey,  appId,    caFile,
                       insecure,    probeForgery,  noRetry, timeout, scenario, junit,
                       tokenFile,   aesKeyFile,    strict});
    const LoadCommandOptions loadOptions;
    parser.addOptions(loadOptions.all());

    if (!parser.parse(arguments)) {
        return usageError(parser.errorText().toStdString());
    }
    if (parser.isSet(helpOption)) {
        ParsedCommandLine parsed;
        parsed.action = ParsedCommandLine::Action::Help;
        parsed.help = parser.helpText().toStdString();
        return parsed;
    }
    if (parser.isSet(versionOption)) {
        ParsedCommandLine parsed;
        parsed.action = ParsedCommandLine::Action::Version;
        parsed.help = "vantrel-send " + QCoreApplication::applicationVersion().toStdString();
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return usageError(translated("CommandLine", "unexpected argument: %1")(
            parser.positionalArguments().front()));
    }

    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Run;
    SendPlan& plan = parsed.plan;
    std::optional<std::string> secretRefused;
    const auto givenToken =
        secretGiven(parser, token, tokenFile, kTokenVariable, parsed, secretRefused);
    const auto givenAesKey =
        secretGiven(parser, aesKey, aesKeyFile, kAesKeyVariable, parsed, secretRefused);
    if (secretRefused) {
        return usageError(*secretRefused);
    }
    if (parser.isSet(scenario)) {
        // The file says what to send; only the options that say where and to whom apply.
        const QList<const QCommandLineOption*> applying{
            &url,      &token, &tokenFile, &from,       &to,    &caFile, &insecure,
            &scenario, &junit, &aesKey,    &aesKeyFile, &appId, &strict};
        for (const auto& name : parser.optionNames()) {
            if (std::none_of(applying.begin(), applying.end(), [&name](const auto* option) {
                    return option->names().contains(name);
                })) {
                return usageError(
                    translated("CommandLine",
                               "--%1 cannot be combined with --scenario: the "
                               "scenario file says what to send and check")(name.toStdString()));
            }
        }
        for (const auto& file : parser.values(scenario)) {
            plan.scenarioFiles.push_back(local8(file));
        }
        plan.junitFile = local8(parser.value(junit));
        plan.url = local8(parser.value(url));
        plan.token = givenToken.value_or("");
        plan.fromUserName = local8(parser.value(from));
        plan.toUserName = local8(parser.value(to));
        plan.caFile = local8(parser.value(caFile));
        plan.insecure = parser.isSet(insecure);
        plan.strict = parser.isSet(strict);
        plan.platform.aesKey = givenAesKey.value_or("");
        plan.platform.appId = parser.value(appId).toStdString();
        return parsed;
    }
    if (parser.isSet(junit)) {
        return usageError(translated("CommandLine", "--junit belongs to --scenario")());
    }
    plan.url = parser.isSet(url) ? local8(parser.value(url)) : stored.url;
    plan.token = givenToken.value_or(stored.token);
    plan.fromUserName = parser.isSet(from) ? local8(parser.value(from)) : stored.fromUserName;
    plan.toUserName = parser.isSet(to) ? local8(parser.value(to)) : stored.toUserName;
    PlatformPlan& platformPlan = plan.platform;
    // A load test sends the platform's pushes.
    platformPlan.enabled = parser.isSet(platform) || loadOptions.asked(parser);
    platformPlan.typeName = parser.value(type).toStdString();
    // The platform's catalogue is checked when the push is composed; the window has six.
    plan.messageType = platformPlan.enabled ? 0 : messageTypeNamed(parser.value(type));
    if (!platformPlan.enabled && plan.messageType == 0) {
        return usageError(translated("CommandLine",
                                     "unknown message type \"%1\": use text, click, subscribe, "
                                     "unsubscribe, image or location, or --platform for every "
                                     "type the platform sends")(parser.value(type)));
    }
    plan.content = local8(parser.value(content));
    plan.locationX = local8(parser.value(x));
    plan.locationY = local8(parser.value(y));
    plan.sign = parser.isSet(sign) || platformPlan.enabled;
    plan.showRequest = parser.isSet(showRequest);
    plan.check = parser.isSet(check);
    plan.strict = parser.isSet(strict);
    if (plan.strict && !plan.check) {
        return usageError(translated("CommandLine", "--strict belongs to --check or --scenario")());
    }

    if (parser.isSet(repeat) && parser.isSet(retry)) {
        return usageError(translated("CommandLine", "--repeat and --retry cannot be combined")());
    }
    for (const auto* option : {&repeat, &retry}) {
        if (parser.isSet(*option)) {
            plan.sends = countFrom(parser.value(*option));
            if (plan.sends < 0) {
                return usageError(
                    translated("CommandLine",
                               "--%1 needs a whole number of 1 or more")(option->names().front()));
            }
            plan.reportLatency = true;
            plan.sameMessageEachTime = option == &retry;
        }
    }

    for (const auto& value : parser.values(field)) {
        const auto equals = value.indexOf('=');
        if (equals <= 0) {
            return usageError(
                translated("CommandLine", "--field needs NAME=VALUE, got \"%1\"")(value));
        }
        platformPlan.fields.emplace_back(local8(value.left(equals)), local8(value.mid(equals + 1)));
    }
    for (const auto& value : parser.values(header)) {
        const auto colon = value.indexOf(':');
        if (colon <= 0) {
            return usageError(translated(
                "CommandLine", "--header needs \"Name: value\" or \"Name:\", got \"%1\"")(value));
        }
        plan.headerEdits.push_back(local8(value));
    }
    if (parser.isSet(body)) {
        plan.bodyFile = local8(parser.value(body));
    }
    if (parser.isSet(encrypt)) {
        const auto mode = parser.value(encrypt);
        const auto named = platform::encryptionModeNamed(mode.toStdString());
        // No --encrypt is plain: the option names an encrypted mode.
        if (!named || *named == platform::EncryptionMode::Plain) {
            return usageError(
                translated("CommandLine", "--encrypt takes compat or safe, not \"%1\"")(mode));
        }
        platformPlan.encryption = *named;
        if (!givenAesKey || !parser.isSet(appId)) {
            return usageError(translated("CommandLine",
                                         "--encrypt needs the EncodingAESKey (VANTREL_AES_KEY, "
                                         "--aes-key-file or --aes-key) and --appid")());
        }
    }
    platformPlan.aesKey = givenAesKey.value_or("");
    platformPlan.appId = parser.value(appId).toStdString();
    platformPlan.retryLikePlatform = !parser.isSet(noRetry);
    platformPlan.probeForgery = parser.isSet(probeForgery);
    for (const auto* option : {&field, &encrypt, &probeForgery, &noRetry}) {
        if (parser.isSet(*option) && !platformPlan.enabled) {
            return usageError(
                translated("CommandLine", "--%1 belongs to platform mode: add --platform")(
                    option->names().front()));
        }
    }
    plan.caFile = local8(parser.value(caFile));
    plan.insecure = parser.isSet(insecure);
    plan.apiStateFile = parser.isSet(apiState)
                            ? local8(parser.value(apiState))
                            : qEnvironmentVariable("VANTREL_API_STATE").toStdString();
    if (parser.isSet(timeout)) {
        bool ok = false;
        const double seconds = parser.value(timeout).toDouble(&ok);
        if (!ok || !(seconds > 0) || seconds > 24 * 60 * 60) {
            return usageError(
                translated("CommandLine", "--timeout needs a number of seconds above 0")());
        }
        plan.timeout = std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
    }

    if (parser.isSet(verify)) {
        plan.mode = SendMode::Verify;
        if (plan.check || plan.reportLatency) {
            return usageError(translated("CommandLine", "--verify cannot be combined with "
                                                        "--check, --repeat or --retry")());
        }
        if (plan.bodyFile || platformPlan.probeForgery) {
            return usageError(translated("CommandLine", "--verify cannot be combined with --body "
                                                        "or --probe-forgery")());
        }
    }
    if (auto refused = loadOptions.read(parser, plan)) {
        return usageError(*refused);
    }
    return parsed;
}

} // namespace vantrel::cli
