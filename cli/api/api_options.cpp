#include "cli/api/api_options.h"

#include "platform/encryption_setup.h"
#include "platform/message_crypt.h"
#include "platform/outgoing_push.h"
#include "platform/user_text.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace vantrel::cli::api {
namespace {

template <class Number> bool readNumber(const std::string& text, Number& out) {
    const auto* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && stop == end;
}

std::optional<std::string> readSecretFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::stringstream contents;
    contents << file.rdbuf();
    auto secret = contents.str();
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) {
        secret.pop_back();
    }
    return secret;
}

} // namespace

std::string apiHelp() {
    return translated(
        "ApiCommand",
        "Usage: vantrel-api [options]\n"
        "Plays the official-account platform's API (access_token, menu, customer-service,\n"
        "template and mass messages, media, users, QR codes) on this machine for your\n"
        "server's SDK.\n"
        "Prints the base URL to point the SDK at, then one line per call on stderr.\n"
        "\n"
        "  --listen HOST:PORT     where to listen (default 127.0.0.1:8360; PORT 0: any free\n"
        "                         port). Loopback unless you name another address.\n"
        "  --state FILE           keep state in this SQLite file (default :memory:); give\n"
        "                         vantrel-send the same file (its api-state option) so its\n"
        "                         pushes open the 48-hour window\n"
        "  --appid ID             the account's AppID (or VANTREL_APPID)\n"
        "  --secret-file FILE     read the AppSecret from FILE (or VANTREL_APP_SECRET)\n"
        "  --secret SECRET        the AppSecret itself: visible to other local users\n"
        "  --token-lifetime SECONDS  access_token lifetime (default 7200)\n"
        "  --follower OPENID      a follower known from the start (may repeat)\n"
        "  --fault PATH:KIND[:next=N|rate=R][:ms=M]  busy (-1), quota (45009), slow or\n"
        "                         drop, for PATH or * (may repeat)\n"
        "  --server URL           your server, for the platform's own pushes (the\n"
        "                         *SENDJOBFINISH events, SCAN); token from VANTREL_TOKEN\n"
        "  --account ID           the account's gh_ id in those pushes\n"
        "  --encrypt MODE         plain, compat or safe; key from VANTREL_AES_KEY\n"
        "  --tls-cert FILE --tls-key FILE  serve https with this certificate and key\n"
        "  --duration SECONDS     stop after this long (default: until interrupted)\n"
        "  --quiet                no line per call\n"
        "  --help, --version\n")();
}

ApiCommandLine parseApiCommandLine(const std::vector<std::string>& arguments,
                                   const Environment& environment) {
    ApiCommandLine parsed;
    auto& run = parsed.run;
    run.server.port = 8360;
    std::optional<std::string> secret;
    std::optional<std::string> tlsCert;
    std::optional<std::string> tlsKey;
    std::string encryptMode = "plain";
    const auto usage = [&](std::string text) {
        parsed.action = ApiCommandLine::Action::UsageError;
        parsed.text = std::move(text);
        return parsed;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& option = arguments[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) {
                return std::nullopt;
            }
            return arguments[++i];
        };
        if (option == "--help" || option == "-h") {
            parsed.action = ApiCommandLine::Action::Help;
            parsed.text = apiHelp();
            return parsed;
        }
        if (option == "--version") {
            parsed.action = ApiCommandLine::Action::Version;
            return parsed;
        }
        if (option == "--quiet") {
            run.quiet = true;
            continue;
        }
        static const char* const kWithValue[] = {
            "--listen",         "--state",    "--appid",   "--secret-file", "--secret",
            "--token-lifetime", "--follower", "--fault",   "--server",      "--account",
            "--encrypt",        "--tls-cert", "--tls-key", "--duration"};
        if (std::find(std::begin(kWithValue), std::end(kWithValue), option) ==
            std::end(kWithValue)) {
            return usage(translated("ApiCommand", "unknown option %1")(option));
        }
        const auto given = value();
        if (!given) {
            return usage(translated("ApiCommand", "%1 needs a value")(option));
        }
        if (option == "--listen") {
            if (!net::readListenAddress(*given, run.server.host, run.server.port)) {
                return usage(
                    translated("ApiCommand", "--listen: expected HOST:PORT, got %1")(*given));
            }
        } else if (option == "--state") {
            run.statePath = *given;
        } else if (option == "--appid") {
            run.settings.appId = *given;
        } else if (option == "--secret-file") {
            secret = readSecretFile(*given);
            if (!secret) {
                return usage(translated("ApiCommand", "--secret-file: cannot read %1")(*given));
            }
        } else if (option == "--secret") {
            secret = *given;
        } else if (option == "--token-lifetime") {
            long long seconds = 0;
            if (!readNumber(*given, seconds) || seconds <= 0) {
                return usage(translated(
                    "ApiCommand", "--token-lifetime: expected seconds above 0, got %1")(*given));
            }
            run.settings.tokenLifetime = std::chrono::seconds(seconds);
        } else if (option == "--follower") {
            run.followers.push_back(*given);
        } else if (option == "--fault") {
            std::string why;
            const auto rule = platform::api::parseFaultRule(*given, why);
            if (!rule) {
                return usage(translated("ApiCommand", "--fault %1: %2")(*given, why));
            }
            run.faults.push_back(*rule);
        } else if (option == "--server") {
            run.developer.url = *given;
        } else if (option == "--account") {
            run.developer.accountId = *given;
        } else if (option == "--encrypt") {
            encryptMode = *given;
        } else if (option == "--tls-cert") {
            tlsCert = *given;
        } else if (option == "--tls-key") {
            tlsKey = *given;
        } else if (option == "--duration") {
            long long seconds = 0;
            if (!readNumber(*given, seconds) || seconds <= 0) {
                return usage(translated("ApiCommand",
                                        "--duration: expected seconds above 0, got %1")(*given));
            }
            run.duration = std::chrono::seconds(seconds);
        }
    }
    if (run.settings.appId.empty()) {
        run.settings.appId = environment("VANTREL_APPID").value_or("");
    }
    if (run.settings.appId.empty()) {
        return usage(translated("ApiCommand", "no AppID: give --appid or set VANTREL_APPID")());
    }
    if (!secret) {
        secret = environment("VANTREL_APP_SECRET");
    }
    if (!secret || secret->empty()) {
        return usage(translated("ApiCommand", "no AppSecret: set VANTREL_APP_SECRET or give "
                                              "--secret-file FILE")());
    }
    run.settings.secret = *secret;
    if (tlsCert.has_value() != tlsKey.has_value()) {
        return usage(translated("ApiCommand", "--tls-cert and --tls-key go together")());
    }
    if (tlsCert) {
        run.server.tls = net::ServerTls{*tlsCert, *tlsKey};
    }
    const auto mode = platform::encryptionModeNamed(encryptMode);
    if (!mode) {
        return usage(translated("ApiCommand",
                                "--encrypt: expected plain, compat or safe, got %1")(encryptMode));
    }
    run.developer.encryption.mode = *mode;
    run.developer.encryption.appId = run.settings.appId;
    if (!run.developer.url.empty()) {
        run.developer.token = environment("VANTREL_TOKEN").value_or("");
        if (run.developer.token.empty()) {
            return usage(
                translated("ApiCommand", "--server needs your server's token in VANTREL_TOKEN")());
        }
        if (*mode != platform::EncryptionMode::Plain) {
            const auto key =
                platform::parseEncodingAesKey(environment("VANTREL_AES_KEY").value_or(""));
            if (!key.key) {
                return usage(translated("ApiCommand",
                                        "--encrypt %1 needs a valid EncodingAESKey in "
                                        "VANTREL_AES_KEY")(encryptMode));
            }
            run.developer.encryption.key = *key.key;
        }
        run.developer.tls.enabled = true;
    }
    return parsed;
}

} // namespace vantrel::cli::api
