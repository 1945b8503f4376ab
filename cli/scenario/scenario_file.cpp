#include "cli/scenario/scenario_file.h"

#include "cli/common/command_line.h"
#include "cli/common/secret_file.h"
#include "cli/scenario/scenario_variables.h"
#include "net/http_server.h"
#include "platform/encryption_setup.h"
#include "platform/push_catalogue.h"
#include "platform/push_draft.h"
#include "platform/user_text.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string_view>

namespace vantrel::cli {

namespace {

constexpr std::size_t kMaxSteps = 1000;
// The platform delivers a push three times; a few more make a stricter test, not a load test.
constexpr int kMaxDeliveries = 10;
constexpr std::chrono::milliseconds kMaxRetrySpacing{60'000};
constexpr std::chrono::milliseconds kMaxWithin{120'000};

// Thrown inside the reader only; parseScenario turns it into a value.
struct Mistake {
    int line = 0;
    int column = 0;
    std::string message;
};

[[noreturn]] void fail(const YAML::Node& node, std::string message) {
    const auto mark = node.Mark();
    throw Mistake{mark.is_null() ? 0 : mark.line + 1, mark.is_null() ? 0 : mark.column + 1,
                  std::move(message)};
}

std::string typeName(const YAML::Node& node) {
    switch (node.Type()) {
    case YAML::NodeType::Map:
        return translated("ScenarioFile", "a mapping")();
    case YAML::NodeType::Sequence:
        return translated("ScenarioFile", "a list")();
    case YAML::NodeType::Null:
        return translated("ScenarioFile", "nothing")();
    default:
        return "\"" + node.Scalar() + "\"";
    }
}

// A mapping's keys, each checked against `known`, none given twice.
void checkKeys(const YAML::Node& map, const std::string& what,
               std::initializer_list<std::string_view> known) {
    if (!map.IsMap()) {
        fail(map, translated("ScenarioFile", "%1 must be a mapping (key: value lines), not %2")(
                      what, typeName(map)));
    }
    std::set<std::string> seen;
    for (const auto& entry : map) {
        const auto& key = entry.first;
        if (!key.IsScalar()) {
            fail(key, translated("ScenarioFile", "%1: a key must be a plain name")(what));
        }
        if (std::find(known.begin(), known.end(), key.Scalar()) == known.end()) {
            std::string list;
            for (const auto name : known) {
                list += (list.empty() ? "" : ", ") + std::string(name);
            }
            fail(key, translated("ScenarioFile", "unknown key \"%1\" in %2; known keys: %3")(
                          key.Scalar(), what, list));
        }
        if (!seen.insert(key.Scalar()).second) {
            fail(key,
                 translated("ScenarioFile", "\"%1\" is given twice in %2")(key.Scalar(), what));
        }
    }
}

// The key node itself, for messages about a value that is there but wrong.
YAML::Node keyNode(const YAML::Node& map, std::string_view key) {
    for (const auto& entry : map) {
        if (entry.first.Scalar() == key) {
            return entry.first;
        }
    }
    return map;
}

std::string text(const YAML::Node& node, const std::string& what) {
    if (!node.IsScalar()) {
        fail(node, translated("ScenarioFile", "%1 must be a text, not %2")(what, typeName(node)));
    }
    return node.Scalar();
}

std::optional<std::string> optionalText(const YAML::Node& map, const char* key,
                                        const std::string& context) {
    const auto node = map[key];
    if (!node) {
        return std::nullopt;
    }
    return text(node, context + key);
}

int integer(const YAML::Node& node, const std::string& what, int low, int high) {
    const auto value = text(node, what);
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || number < low ||
        number > high) {
        fail(node,
             translated("ScenarioFile", "%1 must be a whole number from %2 to %3, not \"%4\"")(
                 what, low, high, value));
    }
    return number;
}

bool boolean(const YAML::Node& node, const std::string& what) {
    const auto value = text(node, what);
    if (value == "true" || value == "false") {
        return value == "true";
    }
    fail(node, translated("ScenarioFile", "%1 must be true or false, not \"%2\"")(what, value));
}

// "5s", "1.5s", "500ms", or a number of seconds.
std::chrono::milliseconds duration(const YAML::Node& node, const std::string& what,
                                   std::chrono::milliseconds high) {
    const auto value = text(node, what);
    std::string_view number = value;
    double scale = 1000;
    if (number.ends_with("ms")) {
        number.remove_suffix(2);
        scale = 1;
    } else if (number.ends_with('s')) {
        number.remove_suffix(1);
    }
    double amount = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), amount);
    const auto milliseconds = std::llround(amount * scale);
    if (error != std::errc() || end != number.data() + number.size() || !(amount >= 0) ||
        milliseconds > high.count()) {
        fail(node,
             translated("ScenarioFile", "%1 must be a time such as 5s, 1.5s or 500ms, up to %2s, "
                                        "not \"%3\"")(what, high.count() / 1000, value));
    }
    return std::chrono::milliseconds(milliseconds);
}

std::vector<std::string> textList(const YAML::Node& node, const std::string& what) {
    if (!node.IsSequence()) {
        fail(node, translated("ScenarioFile", "%1 must be a list, not %2")(what, typeName(node)));
    }
    std::vector<std::string> values;
    for (const auto& entry : node) {
        values.push_back(text(entry, translated("ScenarioFile", "%1 entries")(what)));
    }
    return values;
}

std::string readFile(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = translated("ScenarioFile", "cannot read \"%1\"")(path);
        return {};
    }
    std::string bytes;
    bytes.resize(kMaxScenarioFileBytes + 1);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > kMaxScenarioFileBytes) {
        error = translated("ScenarioFile",
                           "\"%1\" is larger than %2 KiB")(path, kMaxScenarioFileBytes / 1024);
        return {};
    }
    return bytes;
}

std::string resolved(const std::string& folder, const std::string& path) {
    if (path.empty() || QFileInfo(QString::fromStdString(path)).isAbsolute()) {
        return path;
    }
    return QDir(QString::fromStdString(folder))
        .filePath(QString::fromStdString(path))
        .toStdString();
}

class Reader {
public:
    Reader(std::string folder, const ScenarioOverrides& overrides)
        : folder_(std::move(folder)), overrides_(overrides) {}

    Scenario read(const YAML::Node& root) {
        checkKeys(root, translated("ScenarioFile", "the scenario")(),
                  {"name", "server", "token", "follower", "account", "traffic", "encryption",
                   "ca_file", "insecure", "api", "steps"});
        Scenario scenario;
        scenario.name = optionalText(root, "name", "").value_or("");
        scenario.url = required(root, "server", overrides_.url, "--url");
        scenario.token = required(root, "token", overrides_.token, "--token");
        scenario.follower = required(root, "follower", overrides_.follower, "--from");
        scenario.account = required(root, "account", overrides_.account, "--to");
        if (const auto traffic = root["traffic"]) {
            const auto name = text(traffic, "traffic");
            if (name != "platform" && name != "window") {
                fail(traffic, translated("ScenarioFile",
                                         "traffic must be platform or window, not \"%1\"")(name));
            }
            scenario.traffic = name == "window" ? Traffic::Window : Traffic::Platform;
        }
        if (const auto encryption = root["encryption"]) {
            readEncryption(encryption, scenario);
            if (scenario.traffic == Traffic::Window &&
                scenario.encryption != platform::EncryptionMode::Plain) {
                fail(encryption,
                     translated("ScenarioFile", "encryption belongs to platform traffic; the "
                                                "window sends plain pushes")());
            }
        }
        scenario.caFile = overrides_.caFile.empty()
                              ? resolved(folder_, optionalText(root, "ca_file", "").value_or(""))
                              : overrides_.caFile;
        scenario.insecure =
            overrides_.insecure || (root["insecure"] && boolean(root["insecure"], "insecure"));
        if (const auto api = root["api"]) {
            scenario.api = readApi(api, scenario);
        }

        const auto steps = root["steps"];
        if (!steps) {
            fail(root, translated("ScenarioFile",
                                  "the scenario has no steps: add \"steps:\" with at least "
                                  "one step")());
        }
        if (!steps.IsSequence()) {
            fail(steps,
                 translated("ScenarioFile", "steps must be a list of steps (lines starting with "
                                            "\"- \"), not %1")(typeName(steps)));
        }
        if (steps.size() == 0) {
            fail(steps,
                 translated("ScenarioFile", "steps is an empty list: add at least one step")());
        }
        if (steps.size() > kMaxSteps) {
            fail(steps, translated("ScenarioFile", "more than %1 steps")(kMaxSteps));
        }
        for (const auto& step : steps) {
            scenario.steps.push_back(readStep(step, scenario, scenario.steps.size() + 1));
        }
        return scenario;
    }

private:
    std::string required(const YAML::Node& root, const char* key, const std::string& given,
                         const char* option) {
        if (!given.empty()) {
            return given;
        }
        const auto value = optionalText(root, key, "");
        if (!value || value->empty()) {
            fail(root[key] ? root[key] : root,
                 translated("ScenarioFile",
                            "the scenario needs \"%1:\" (or %2 on the command line)")(key, option));
        }
        return *value;
    }

    void readEncryption(const YAML::Node& node, Scenario& scenario) {
        checkKeys(node, "encryption", {"mode", "aes_key", "appid"});
        if (!node["mode"]) {
            fail(node,
                 translated("ScenarioFile", "encryption needs mode: plain, compat or safe")());
        }
        const auto modeName = text(node["mode"], "encryption mode");
        const auto mode = platform::encryptionModeNamed(modeName);
        if (!mode) {
            fail(node["mode"],
                 translated("ScenarioFile",
                            "encryption mode must be plain, compat or safe, not \"%1\"")(modeName));
        }
        scenario.encryption = *mode;
        if (*mode == platform::EncryptionMode::Plain) {
            return;
        }
        // A CI job keeps the key out of the file and passes it on the command line.
        scenario.aesKey = overrides_.aesKey;
        scenario.appId = overrides_.appId;
        if ((scenario.aesKey.empty() && !node["aes_key"]) ||
            (scenario.appId.empty() && !node["appid"])) {
            fail(node,
                 translated("ScenarioFile", "encryption mode %1 needs aes_key (the EncodingAESKey) "
                                            "and appid, in the file or as --aes-key and "
                                            "--appid")(modeName));
        }
        if (scenario.aesKey.empty()) {
            scenario.aesKey = text(node["aes_key"], "aes_key");
        }
        if (scenario.appId.empty()) {
            scenario.appId = text(node["appid"], "appid");
        }
        const auto setup = platform::setUpEncryption(*mode, scenario.aesKey, scenario.appId);
        switch (setup.problem) {
        case platform::EncryptionProblem::BadKey:
            fail(overrides_.aesKey.empty() ? node["aes_key"] : node,
                 overrides_.aesKey.empty()
                     ? translated("ScenarioFile", "aes_key: %1")(setup.keyError)
                     : translated("ScenarioFile", "--aes-key: %1")(setup.keyError));
        case platform::EncryptionProblem::NoAppId:
            fail(node["appid"],
                 translated("ScenarioFile", "appid cannot be empty: it is sealed into every "
                                            "encrypted text")());
        case platform::EncryptionProblem::None:
            break;
        }
    }

    ScenarioApi readApi(const YAML::Node& node, const Scenario& scenario) {
        checkKeys(node, "api", {"appid", "secret_file", "listen", "state", "attach"});
        ScenarioApi api;
        if (const auto attach = node["attach"]) {
            for (const auto* own : {"appid", "secret_file", "listen", "state"}) {
                if (node[own]) {
                    fail(keyNode(node, own),
                         translated("ScenarioFile",
                                    "api: %1 belongs to an API the run starts; with attach: the "
                                    "running vantrel-api has its own")(own));
                }
            }
            api.attachedState = resolved(folder_, text(attach, "api attach"));
            if (api.attachedState.empty() || api.attachedState == ":memory:") {
                fail(attach,
                     translated("ScenarioFile", "api attach: name the state file (--state) of the "
                                                "running vantrel-api")());
            }
            return api;
        }
        api.appId = optionalText(node, "appid", "api ").value_or(scenario.appId);
        if (api.appId.empty()) {
            fail(node, translated("ScenarioFile",
                                  "api needs appid: the AppID your server asks tokens for")());
        }
        api.secret = overrides_.appSecret;
        if (const auto file = node["secret_file"]; file && api.secret.empty()) {
            const auto read =
                readSecretFile(resolved(folder_, text(file, "api secret_file")), "api secret_file");
            if (read.error) {
                fail(file, *read.error);
            }
            api.secret = read.value;
        }
        if (api.secret.empty()) {
            fail(node, translated("ScenarioFile",
                                  "api needs the AppSecret: set VANTREL_APP_SECRET or give "
                                  "secret_file: FILE")());
        }
        if (const auto listen = node["listen"]) {
            const auto value = text(listen, "api listen");
            if (!net::readListenAddress(value, api.host, api.port)) {
                fail(listen,
                     translated("ScenarioFile", "api listen must be HOST:PORT (PORT 0: any free "
                                                "port), not \"%1\"")(value));
            }
        }
        if (const auto state = node["state"]) {
            const auto path = text(state, "api state");
            api.state = path == ":memory:" ? path : resolved(folder_, path);
        }
        return api;
    }

    // Every variable a text uses must be known by the time the step runs.
    void checkVariables(const YAML::Node& node, const std::string& value,
                        const std::string& what) const {
        const auto uses = variablesIn(value);
        if (uses.error) {
            fail(node, translated("ScenarioFile", "%1: %2")(what, *uses.error));
        }
        for (const auto& name : uses.names) {
            if (!known_.contains(name)) {
                fail(node, translated("ScenarioFile",
                                      "%1: unknown variable ${%2}; there are ${follower}, "
                                      "${account}, ${now} and what earlier steps "
                                      "capture")(what, name));
            }
        }
    }

    std::string checkedText(const YAML::Node& node, const std::string& what) const {
        auto value = text(node, what);
        checkVariables(node, value, what);
        return value;
    }

    Step readStep(const YAML::Node& node, const Scenario& scenario, std::size_t number) {
        checkKeys(node, translated("ScenarioFile", "a step")(),
                  {"name", "push", "fields", "body", "expect", "capture", "retry", "retry_spacing",
                   "dedupe", "encryption", "api_faults", "api_window", "scan"});
        Step step;
        step.line = node.Mark().line + 1;
        // The name a step is known by in JUnit and in CI's history stays the same in every
        // language; only the messages about it are translated.
        step.name = optionalText(node, "name", translated("ScenarioFile", "step ")())
                        .value_or("step " + std::to_string(number) + " (line " +
                                  std::to_string(step.line) + ")");
        const auto context = translated("ScenarioFile", "step \"%1\": ")(step.name);
        if (const auto push = node["push"]) {
            step.push = text(push, context + "push");
        }
        if (const auto encryption = node["encryption"]) {
            Scenario own;
            readEncryption(encryption, own);
            if (scenario.traffic == Traffic::Window &&
                own.encryption != platform::EncryptionMode::Plain) {
                fail(encryption,
                     translated("ScenarioFile", "encryption belongs to platform traffic; the "
                                                "window sends plain pushes")());
            }
            step.encryption = StepEncryption{own.encryption, own.aesKey, own.appId};
        }
        if (scenario.traffic == Traffic::Platform) {
            const auto* type = platform::findPushType(step.push);
            if (type == nullptr) {
                fail(node["push"],
                     translated("ScenarioFile",
                                "%1unknown push type \"%2\" (vantrel-send "
                                "--platform --type list shows them)")(context, step.push));
            }
            readFields(node, type, context, step);
        } else {
            if (messageTypeNamed(QString::fromStdString(step.push)) == 0) {
                fail(node["push"],
                     translated("ScenarioFile", "%1window traffic sends text, click, "
                                                "subscribe, unsubscribe, image or "
                                                "location, not \"%2\"")(context, step.push));
            }
            readFields(node, nullptr, context, step);
        }
        if (const auto body = node["body"]) {
            if (node["fields"]) {
                fail(body,
                     translated("ScenarioFile", "%1body and fields cannot be combined: the body is "
                                                "sent as it is")(context));
            }
            std::string error;
            step.body = readFile(resolved(folder_, text(body, context + "body")), error);
            if (!error.empty()) {
                fail(body, translated("ScenarioFile", "%1body: %2")(context, error));
            }
            checkVariables(body, *step.body, translated("ScenarioFile", "%1body file")(context));
        }
        if (const auto expect = node["expect"]) {
            step.expect = readExpectation(expect, context);
            if (step.expect.api && !scenario.api) {
                fail(keyNode(expect, "api"),
                     translated("ScenarioFile",
                                "%1expect api needs api: at the top of the "
                                "scenario, the local API the server calls")(context));
            }
        }
        if (const auto faults = node["api_faults"]) {
            inProcessApi(scenario, keyNode(node, "api_faults"), context + "api_faults");
            for (const auto& rule : textList(faults, context + "api_faults")) {
                std::string why;
                const auto parsed = platform::api::parseFaultRule(rule, why);
                if (!parsed) {
                    fail(faults, translated("ScenarioFile", "%1api_faults: \"%2\": %3")(context,
                                                                                        rule, why));
                }
                step.apiFaults.push_back(*parsed);
            }
        }
        if (const auto window = node["api_window"]) {
            inProcessApi(scenario, keyNode(node, "api_window"), context + "api_window");
            if (text(window, context + "api_window") != "closed") {
                fail(window, translated("ScenarioFile", "%1api_window takes closed (the follower's "
                                                        "48 hours are over), not \"%2\"")(
                                 context, window.Scalar()));
            }
            step.closeWindow = true;
        }
        if (const auto scan = node["scan"]) {
            inProcessApi(scenario, keyNode(node, "scan"), context + "scan");
            for (const auto* own : {"push", "fields", "body", "capture", "retry", "encryption"}) {
                if (node[own]) {
                    fail(keyNode(node, own),
                         translated("ScenarioFile", "%1scan sends the API's own push: it cannot "
                                                    "be combined with %2")(context, own));
                }
            }
            const auto& expect = step.expect;
            if (expect.presence != ReplyPresence::Any || expect.msgType ||
                !expect.content.empty() || expect.articleCount || expect.titles ||
                !expect.elements.empty() || expect.clean) {
                fail(keyNode(node, "expect"),
                     translated("ScenarioFile", "%1a scan's push is delivered by the API, which "
                                                "keeps only the reply's status: expect status "
                                                "and api only")(context));
            }
            step.scan = checkedText(scan, context + "scan");
        }
        if (const auto retry = node["retry"]) {
            step.deliveries = integer(retry, context + "retry", 1, kMaxDeliveries);
            if (!node["dedupe"]) {
                fail(retry, translated("ScenarioFile",
                                       "%1retry needs dedupe: same (every delivery gets "
                                       "the same reply) or once (the first gets it, "
                                       "later ones an empty body or \"success\")")(context));
            }
        }
        if (const auto dedupe = node["dedupe"]) {
            const auto name = text(dedupe, context + "dedupe");
            if (name != "same" && name != "once") {
                fail(dedupe,
                     translated("ScenarioFile",
                                "%1dedupe must be same or once, not \"%2\"")(context, name));
            }
            if (!node["retry"]) {
                fail(dedupe,
                     translated("ScenarioFile",
                                "%1dedupe needs retry: N, the number of deliveries")(context));
            }
            step.dedupe = name == "same" ? Dedupe::Same : Dedupe::Once;
        }
        if (const auto spacing = node["retry_spacing"]) {
            if (!node["retry"]) {
                fail(spacing,
                     translated("ScenarioFile", "%1retry_spacing needs retry: N")(context));
            }
            step.retrySpacing = duration(spacing, context + "retry_spacing", kMaxRetrySpacing);
        }
        // Captured names are known from the next step on.
        if (const auto capture = node["capture"]) {
            if (!capture.IsMap()) {
                fail(capture,
                     translated("ScenarioFile",
                                "%1capture must map names to element paths, "
                                "e.g. {order: Content}, not %2")(context, typeName(capture)));
            }
            for (const auto& entry : capture) {
                const auto name =
                    text(entry.first, translated("ScenarioFile", "%1capture name")(context));
                if (!isVariableName(name)) {
                    fail(entry.first,
                         translated("ScenarioFile", "%1capture: \"%2\" is not a variable name "
                                                    "(letters, digits and _)")(context, name));
                }
                if (std::find(std::begin(kBuiltInVariables), std::end(kBuiltInVariables), name) !=
                    std::end(kBuiltInVariables)) {
                    fail(entry.first,
                         translated("ScenarioFile", "%1capture: ${%2} is built in")(context, name));
                }
                step.captures.emplace_back(name, elementPath(entry.second, context + "capture"));
            }
            for (const auto& [name, path] : step.captures) {
                known_.insert(name);
            }
        }
        return step;
    }

    void readFields(const YAML::Node& node, const platform::PushType* type,
                    const std::string& context, Step& step) {
        const auto fields = node["fields"];
        if (!fields) {
            return;
        }
        if (!fields.IsMap()) {
            fail(fields,
                 translated("ScenarioFile", "%1fields must map element names to values, not %2")(
                     context, typeName(fields)));
        }
        std::optional<platform::PushDraft> draft;
        if (type != nullptr) {
            draft.emplace(*type);
        }
        for (const auto& entry : fields) {
            const auto name =
                text(entry.first, translated("ScenarioFile", "%1field name")(context));
            const auto value =
                checkedText(entry.second, translated("ScenarioFile", "%1field %2")(context, name));
            if (draft) {
                if (auto refused = draft->set(name, value)) {
                    fail(entry.first, context + *refused);
                }
            } else if (name != "content" && name != "x" && name != "y") {
                fail(entry.first,
                     translated("ScenarioFile", "%1window traffic has the fields content, x "
                                                "and y, not \"%2\"")(context, name));
            }
            step.fields.emplace_back(name, value);
        }
    }

    static void inProcessApi(const Scenario& scenario, const YAML::Node& node,
                             const std::string& what) {
        if (!scenario.api) {
            fail(node,
                 translated("ScenarioFile", "%1 needs api: at the top of the scenario")(what));
        }
        if (!scenario.api->attachedState.empty()) {
            fail(node, translated("ScenarioFile", "%1 needs the API the run starts itself; a "
                                                  "running vantrel-api is not steered from "
                                                  "here")(what));
        }
    }

    static std::string elementPath(const YAML::Node& node, const std::string& what) {
        const auto path = text(node, what);
        if (path.empty() || path.starts_with('/') || path.ends_with('/') ||
            path.find("//") != std::string::npos) {
            fail(node,
                 translated("ScenarioFile", "%1: \"%2\" is not an element path such as Content or "
                                            "Articles/item/Title")(what, path));
        }
        return path;
    }

    Expectation readExpectation(const YAML::Node& node, const std::string& stepContext) {
        const auto context = stepContext + "expect ";
        checkKeys(node, "expect",
                  {"status", "reply", "msg_type", "content", "content_contains", "content_matches",
                   "article_count", "titles", "elements", "check", "within", "api"});
        Expectation expect;
        if (const auto status = node["status"]) {
            expect.status = integer(status, context + "status", 100, 599);
        }
        if (const auto reply = node["reply"]) {
            const auto name = text(reply, context + "reply");
            if (name != "none" && name != "message") {
                fail(reply, translated("ScenarioFile",
                                       "%1reply must be none (an empty body or "
                                       "\"success\") or message, not \"%2\"")(context, name));
            }
            expect.presence = name == "none" ? ReplyPresence::None : ReplyPresence::Message;
        }
        if (const auto msgType = node["msg_type"]) {
            expect.msgType = checkedText(msgType, context + "msg_type");
        }
        readContent(node, context, expect.content);
        if (const auto count = node["article_count"]) {
            expect.articleCount = integer(count, context + "article_count", 0, 8);
        }
        if (const auto titles = node["titles"]) {
            expect.titles = textList(titles, context + "titles");
        }
        if (const auto elements = node["elements"]) {
            if (!elements.IsMap()) {
                fail(elements,
                     translated("ScenarioFile", "%1elements must map element paths to values, "
                                                "not %2")(context, typeName(elements)));
            }
            for (const auto& entry : elements) {
                ElementExpectation element;
                element.path = elementPath(entry.first, context + "elements");
                if (entry.second.IsSequence()) {
                    element.list = true;
                    element.values = textList(entry.second, context + element.path);
                } else {
                    element.values.push_back(text(entry.second, context + element.path));
                }
                for (const auto& value : element.values) {
                    checkVariables(entry.second, value, context + element.path);
                }
                expect.elements.push_back(std::move(element));
            }
        }
        if (const auto check = node["check"]) {
            if (text(check, context + "check") != "clean") {
                fail(check,
                     translated("ScenarioFile", "%1check takes clean (nothing the platform would "
                                                "reject), not \"%2\"")(context, check.Scalar()));
            }
            expect.clean = true;
        }
        if (const auto within = node["within"]) {
            expect.within = duration(within, context + "within", kMaxWithin);
            if (expect.within.count() == 0) {
                fail(within, translated("ScenarioFile", "%1within must be above 0")(context));
            }
        }
        if (const auto api = node["api"]) {
            expect.api = readApiExpectation(api, context + "api ");
        }
        if (expect.presence == ReplyPresence::None &&
            (expect.msgType || !expect.content.empty() || expect.articleCount || expect.titles ||
             !expect.elements.empty())) {
            fail(keyNode(node, "reply"),
                 translated("ScenarioFile", "%1reply: none cannot be combined with "
                                            "checks of the reply's elements")(context));
        }
        return expect;
    }

    // The content checks of `node` (content, content_contains, content_matches), each in
    // `into`.
    void readContent(const YAML::Node& node, const std::string& context,
                     std::vector<ContentExpectation>& into) const {
        for (const auto& [key, match] : {std::pair{"content", TextMatch::Equals},
                                         {"content_contains", TextMatch::Contains},
                                         {"content_matches", TextMatch::Matches}}) {
            if (const auto value = node[key]) {
                auto wanted = checkedText(value, context + key);
                if (match == TextMatch::Matches && variablesIn(wanted).names.empty()) {
                    const QRegularExpression pattern(QString::fromStdString(wanted));
                    if (!pattern.isValid()) {
                        fail(value, translated("ScenarioFile",
                                               "%1%2: not a regular expression: %3 at "
                                               "offset %4")(context, key,
                                                            pattern.errorString().toStdString(),
                                                            pattern.patternErrorOffset()));
                    }
                }
                into.push_back({match, std::move(wanted)});
            }
        }
    }

    ApiExpectation readApiExpectation(const YAML::Node& node, const std::string& context) {
        checkKeys(node, "expect api", {"custom_send", "template_send", "menu"});
        ApiExpectation api;
        const auto within = [&](const YAML::Node& call, const std::string& where) {
            if (const auto given = call["within"]) {
                const auto time = duration(given, where + "within", kMaxWithin);
                if (time.count() == 0) {
                    fail(given, translated("ScenarioFile", "%1within must be above 0")(where));
                }
                return time;
            }
            return std::chrono::milliseconds(platform::kReplyDeadline);
        };
        const auto touser = [&](const YAML::Node& call, const std::string& where) {
            // The follower the step's push came from, unless the step says otherwise.
            return call["touser"] ? checkedText(call["touser"], where + "touser")
                                  : std::string("${follower}");
        };
        if (const auto custom = node["custom_send"]) {
            const auto where = context + "custom_send ";
            checkKeys(
                custom, "custom_send",
                {"touser", "msgtype", "content", "content_contains", "content_matches", "within"});
            ApiCallExpectation call;
            call.touser = touser(custom, where);
            if (const auto type = custom["msgtype"]) {
                call.msgType = checkedText(type, where + "msgtype");
            }
            readContent(custom, where, call.content);
            call.within = within(custom, where);
            api.customSend = std::move(call);
        }
        if (const auto sent = node["template_send"]) {
            const auto where = context + "template_send ";
            checkKeys(sent, "template_send", {"touser", "template_id", "within"});
            ApiCallExpectation call;
            call.touser = touser(sent, where);
            if (const auto id = sent["template_id"]) {
                call.templateId = checkedText(id, where + "template_id");
            }
            call.within = within(sent, where);
            api.templateSend = std::move(call);
        }
        if (const auto menu = node["menu"]) {
            const auto where = context + "menu ";
            checkKeys(menu, "menu", {"buttons", "keys", "within"});
            MenuExpectation expect;
            if (const auto buttons = menu["buttons"]) {
                expect.buttons = textList(buttons, where + "buttons");
                for (const auto& name : *expect.buttons) {
                    checkVariables(buttons, name, where + "buttons");
                }
            }
            if (const auto keys = menu["keys"]) {
                expect.keys = textList(keys, where + "keys");
                for (const auto& key : expect.keys) {
                    checkVariables(keys, key, where + "keys");
                }
            }
            if (!expect.buttons && expect.keys.empty()) {
                fail(menu, translated("ScenarioFile",
                                      "%1needs buttons (the top-level names, in order) or keys "
                                      "(keys the menu must have)")(where));
            }
            expect.within = within(menu, where);
            api.menu = std::move(expect);
        }
        return api;
    }

    std::string folder_;
    const ScenarioOverrides& overrides_;
    std::set<std::string, std::less<>> known_{std::begin(kBuiltInVariables),
                                              std::end(kBuiltInVariables)};
};

} // namespace

std::string ScenarioError::text() const {
    std::string where = file;
    if (line > 0) {
        where += ":" + std::to_string(line);
        if (column > 0) {
            where += ":" + std::to_string(column);
        }
    }
    return where + ": " + message;
}

ScenarioLoad parseScenario(const std::string& text, const std::string& file,
                           const std::string& folder, const ScenarioOverrides& overrides) {
    try {
        const auto root = YAML::Load(text);
        if (!root || root.IsNull()) {
            return ScenarioError{file, 0, 0,
                                 translated("ScenarioFile",
                                            "the file is empty; a scenario has server, "
                                            "token, follower, account and steps")()};
        }
        auto scenario = Reader(folder, overrides).read(root);
        scenario.file = file;
        if (scenario.name.empty()) {
            scenario.name =
                QFileInfo(QString::fromStdString(file)).completeBaseName().toStdString();
        }
        return scenario;
    } catch (const Mistake& mistake) {
        return ScenarioError{file, mistake.line, mistake.column, mistake.message};
    } catch (const YAML::Exception& error) {
        return ScenarioError{file, error.mark.is_null() ? 0 : error.mark.line + 1,
                             error.mark.is_null() ? 0 : error.mark.column + 1,
                             translated("ScenarioFile", "not valid YAML: %1")(error.msg)};
    }
}

ScenarioLoad loadScenario(const std::string& path, const ScenarioOverrides& overrides) {
    std::string error;
    const auto text = readFile(path, error);
    if (!error.empty()) {
        return ScenarioError{path, 0, 0, error};
    }
    return parseScenario(text, path, QFileInfo(QString::fromStdString(path)).path().toStdString(),
                         overrides);
}

} // namespace vantrel::cli
