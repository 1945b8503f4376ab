// Reading scenario files: what a good one holds, and where and why a bad one is refused.

#include "cli/scenario/scenario_file.h"
#include "cli/scenario/scenario_variables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <variant>

namespace vantrel::cli {
namespace {

const std::string kHead = "server: http://127.0.0.1:1/wx\n"
                          "token: tok\n"
                          "follower: oF\n"
                          "account: gh_a\n";

ScenarioLoad parse(const std::string& text, const ScenarioOverrides& overrides = {},
                   const std::string& folder = ".") {
    return parseScenario(text, "s.yaml", folder, overrides);
}

TEST(ScenarioFile, AGoodFileAsWritten) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile body(folder.filePath("push.xml"));
    ASSERT_TRUE(body.open(QIODevice::WriteOnly));
    body.write("<xml><Content>${follower}</Content></xml>");
    body.close();

    const auto loaded =
        parse(kHead + "name: shop\n"
                      "encryption: {mode: safe, aes_key: "
                      "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG, appid: wx1}\n"
                      "ca_file: ca.pem\n"
                      "steps:\n"
                      "  - name: menu\n"
                      "    push: click\n"
                      "    fields: {EventKey: V1001, FromUserName: oOther}\n"
                      "    capture: {order: Articles/item/Url}\n"
                      "    expect:\n"
                      "      status: 200\n"
                      "      msg_type: news\n"
                      "      content_matches: '^\\d+$'\n"
                      "      titles: [A, B]\n"
                      "      elements: {Articles/item/Url: [u1, u2], MsgType: news}\n"
                      "      check: clean\n"
                      "      within: 1.5s\n"
                      "  - push: text\n"
                      "    body: push.xml\n"
                      "    retry: 3\n"
                      "    retry_spacing: 250ms\n"
                      "    dedupe: once\n"
                      "    expect: {content: 'order ${order} at ${now}'}\n",
              {}, folder.path().toStdString());
    ASSERT_TRUE(std::holds_alternative<Scenario>(loaded)) << std::get<ScenarioError>(loaded).text();
    const auto& scenario = std::get<Scenario>(loaded);
    EXPECT_EQ(scenario.name, "shop");
    EXPECT_EQ(scenario.encryption, platform::EncryptionMode::Safe);
    EXPECT_EQ(scenario.appId, "wx1");
    EXPECT_EQ(scenario.caFile, QDir(folder.path()).filePath("ca.pem").toStdString());
    ASSERT_EQ(scenario.steps.size(), 2u);

    const auto& menu = scenario.steps[0];
    EXPECT_EQ(menu.line, 9);
    EXPECT_EQ(menu.push, "click");
    EXPECT_EQ(menu.fields, (std::vector<std::pair<std::string, std::string>>{
                               {"EventKey", "V1001"}, {"FromUserName", "oOther"}}));
    EXPECT_EQ(menu.captures,
              (std::vector<std::pair<std::string, std::string>>{{"order", "Articles/item/Url"}}));
    EXPECT_EQ(menu.expect.msgType, "news");
    ASSERT_EQ(menu.expect.content.size(), 1u);
    EXPECT_EQ(menu.expect.content[0].match, TextMatch::Matches);
    EXPECT_EQ(menu.expect.titles, (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(menu.expect.elements.size(), 2u);
    EXPECT_TRUE(menu.expect.elements[0].list);
    EXPECT_EQ(menu.expect.elements[0].values, (std::vector<std::string>{"u1", "u2"}));
    EXPECT_FALSE(menu.expect.elements[1].list);
    EXPECT_TRUE(menu.expect.clean);
    EXPECT_EQ(menu.expect.within, std::chrono::milliseconds(1500));
    EXPECT_EQ(menu.deliveries, 1);

    const auto& text = scenario.steps[1];
    EXPECT_EQ(text.name, "step 2 (line 21)");
    EXPECT_EQ(text.body, "<xml><Content>${follower}</Content></xml>");
    EXPECT_EQ(text.deliveries, 3);
    EXPECT_EQ(text.retrySpacing, std::chrono::milliseconds(250));
    EXPECT_EQ(text.dedupe, Dedupe::Once);
    EXPECT_EQ(text.expect.within, std::chrono::milliseconds(5000)); // the platform's own
    EXPECT_EQ(text.expect.status, 200);
}

TEST(ScenarioFile, CommandLineValuesWin) {
    const auto loaded =
        parse("steps: [{push: subscribe}]\ntraffic: window\n",
              {"http://127.0.0.1:2/given", "t2", "oGiven", "gh_given", "", true, "", "", ""});
    ASSERT_TRUE(std::holds_alternative<Scenario>(loaded)) << std::get<ScenarioError>(loaded).text();
    const auto& scenario = std::get<Scenario>(loaded);
    EXPECT_EQ(scenario.url, "http://127.0.0.1:2/given");
    EXPECT_EQ(scenario.token, "t2");
    EXPECT_EQ(scenario.follower, "oGiven");
    EXPECT_EQ(scenario.account, "gh_given");
    EXPECT_EQ(scenario.traffic, Traffic::Window);
    EXPECT_TRUE(scenario.insecure);
    EXPECT_EQ(scenario.name, "s");
}

TEST(ScenarioFile, TheExamplesAreValidScenarios) {
    const auto files =
        QDir(QStringLiteral(VANTREL_EXAMPLES_DIR)).entryInfoList({"*.yaml"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const auto& file : files) {
        // As CI runs them: a scenario with api: takes its AppSecret from the environment.
        ScenarioOverrides overrides;
        overrides.appSecret = "example-secret";
        const auto loaded = loadScenario(file.filePath().toStdString(), overrides);
        EXPECT_TRUE(std::holds_alternative<Scenario>(loaded))
            << std::get<ScenarioError>(loaded).text();
    }
}

TEST(ScenarioFile, MistakesNameTheirPlace) {
    const struct {
        const char* name;
        std::string text;
        int line;
        int column;
        const char* message;
    } cases[] = {
        {"empty file", "", 0, 0, "empty"},
        {"not YAML", kHead + "steps: [\n", 6, 1, "not valid YAML"},
        {"not a mapping", "- a\n- b\n", 1, 1, "must be a mapping"},
        {"missing server", "token: t\nfollower: f\naccount: a\nsteps: [{push: text}]\n", 1, 1,
         "needs \"server:\" (or --url"},
        {"no steps", kHead, 1, 1, "no steps"},
        {"steps not a list", kHead + "steps: {push: text}\n", 5, 8, "must be a list"},
        {"unknown top key", kHead + "stpes: []\n", 5, 1, "unknown key \"stpes\""},
        {"key twice", kHead + "token: other\nsteps: [{}]\n", 5, 1, "\"token\" is given twice"},
        {"unknown step key", kHead + "steps:\n  - push: text\n    expct: {}\n", 7, 5,
         "unknown key \"expct\" in a step"},
        {"unknown expect key", kHead + "steps:\n  - expect: {contents: x}\n", 6, 14,
         "unknown key \"contents\" in expect"},
        {"unknown push type", kHead + "steps:\n  - push: txet\n", 6, 11, "unknown push type"},
        {"element the type lacks", kHead + "steps:\n  - push: click\n    fields: {Content: x}\n", 7,
         14, "a click push has no element \"Content\""},
        {"field value not a text", kHead + "steps:\n  - fields: {Content: [a]}\n", 6, 23,
         "field Content must be a text"},
        {"window field", kHead + "traffic: window\nsteps:\n  - fields: {EventKey: x}\n", 7, 14,
         "window traffic has the fields content, x and y"},
        {"window type", kHead + "traffic: window\nsteps:\n  - push: subscribe_qr\n", 7, 11,
         "window traffic sends"},
        {"status not a number", kHead + "steps:\n  - expect: {status: ok}\n", 6, 22,
         "status must be a whole number"},
        {"retry out of range", kHead + "steps:\n  - retry: 0\n    dedupe: same\n", 6, 12,
         "retry must be a whole number from 1 to 10"},
        {"retry without dedupe", kHead + "steps:\n  - retry: 3\n", 6, 12, "retry needs dedupe"},
        {"dedupe spelled wrong", kHead + "steps:\n  - retry: 3\n    dedupe: twice\n", 7, 13,
         "dedupe must be same or once"},
        {"bad duration", kHead + "steps:\n  - expect: {within: soon}\n", 6, 22,
         "within must be a time"},
        {"bad regular expression", kHead + "steps:\n  - expect: {content_matches: '(a'}\n", 6, 31,
         "not a regular expression"},
        {"unknown variable", kHead + "steps:\n  - fields: {Content: '${order}'}\n", 6, 23,
         "unknown variable ${order}"},
        {"captured too late",
         kHead + "steps:\n  - fields: {Content: '${order}'}\n    capture: {order: Content}\n", 6,
         23, "unknown variable ${order}"},
        {"open variable", kHead + "steps:\n  - expect: {content: 'a ${b'}\n", 6, 23,
         "without a closing"},
        {"reply none with content", kHead + "steps:\n  - expect: {reply: none, content: x}\n", 6,
         14, "reply: none cannot be combined"},
        {"bad aes key",
         kHead + "encryption: {mode: safe, aes_key: short, appid: wx}\nsteps: [{}]\n", 5, 35,
         "aes_key"},
        {"encryption with window traffic",
         kHead + "traffic: window\nencryption: {mode: compat, aes_key: "
                 "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG, appid: wx}\nsteps: [{}]\n",
         6, 13, "encryption belongs to platform traffic"},
        {"a step's encryption with window traffic",
         kHead + "traffic: window\nsteps:\n  - encryption: {mode: safe, aes_key: "
                 "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG, appid: wx}\n",
         7, 17, "encryption belongs to platform traffic"},
        {"a step's encryption without its key", kHead + "steps:\n  - encryption: {mode: safe}\n", 6,
         17, "needs aes_key"},
        {"missing body file", kHead + "steps:\n  - body: nowhere.xml\n", 6, 11, "cannot read"},
        {"check other than clean", kHead + "steps:\n  - expect: {check: strict}\n", 6, 21,
         "check takes clean"},
    };
    for (const auto& c : cases) {
        const auto loaded = parse(c.text);
        ASSERT_TRUE(std::holds_alternative<ScenarioError>(loaded)) << c.name;
        const auto& error = std::get<ScenarioError>(loaded);
        EXPECT_EQ(error.file, "s.yaml") << c.name;
        EXPECT_EQ(error.line, c.line) << c.name << ": " << error.text();
        EXPECT_EQ(error.column, c.column) << c.name << ": " << error.text();
        EXPECT_NE(error.message.find(c.message), std::string::npos)
            << c.name << ": " << error.text();
    }
}

ScenarioOverrides withAppSecret() {
    ScenarioOverrides overrides;
    overrides.appSecret = "s3cret";
    return overrides;
}

TEST(ScenarioFile, TheLocalApiAsWritten) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile secret(folder.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("from-the-file\n");
    secret.close();
    secret.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    const auto loaded =
        parse(kHead + "api: {appid: wx1, secret_file: secret.txt, listen: '127.0.0.1:8361', "
                      "state: api.db}\n"
                      "steps:\n"
                      "  - name: qr\n"
                      "    fields: {Content: qr}\n"
                      "    api_faults: ['/cgi-bin/token:busy:next=1', '*:quota:rate=0.5']\n"
                      "    expect:\n"
                      "      reply: none\n"
                      "      api:\n"
                      "        custom_send: {content_contains: order, msgtype: text, within: 10s}\n"
                      "        template_send: {touser: oOther, template_id: T1}\n"
                      "        menu: {buttons: [Today, Help], keys: [V1001]}\n"
                      "  - scan: latest\n"
                      "    expect: {status: 200, api: {custom_send: {touser: '${account}'}}}\n",
              {}, folder.path().toStdString());
    ASSERT_TRUE(std::holds_alternative<Scenario>(loaded)) << std::get<ScenarioError>(loaded).text();
    const auto& scenario = std::get<Scenario>(loaded);
    ASSERT_TRUE(scenario.api);
    EXPECT_EQ(scenario.api->appId, "wx1");
    EXPECT_EQ(scenario.api->secret, "from-the-file");
    EXPECT_EQ(scenario.api->host, "127.0.0.1");
    EXPECT_EQ(scenario.api->port, 8361);
    EXPECT_EQ(scenario.api->state, QDir(folder.path()).filePath("api.db").toStdString());
    EXPECT_TRUE(scenario.api->attachedState.empty());

    const auto& qr = scenario.steps[0];
    ASSERT_EQ(qr.apiFaults.size(), 2u);
    EXPECT_EQ(qr.apiFaults[0].path, "/cgi-bin/token");
    EXPECT_EQ(qr.apiFaults[0].next, 1);
    EXPECT_EQ(qr.apiFaults[1].kind, platform::api::FaultKind::Quota);
    ASSERT_TRUE(qr.expect.api);
    const auto& api = *qr.expect.api;
    ASSERT_TRUE(api.customSend);
    EXPECT_EQ(api.customSend->touser, "${follower}"); // the step's follower unless named
    EXPECT_EQ(api.customSend->msgType, "text");
    ASSERT_EQ(api.customSend->content.size(), 1u);
    EXPECT_EQ(api.customSend->content[0].match, TextMatch::Contains);
    EXPECT_EQ(api.customSend->within, std::chrono::seconds(10));
    ASSERT_TRUE(api.templateSend);
    EXPECT_EQ(api.templateSend->touser, "oOther");
    EXPECT_EQ(api.templateSend->templateId, "T1");
    EXPECT_EQ(api.templateSend->within, std::chrono::seconds(5));
    ASSERT_TRUE(api.menu);
    EXPECT_EQ(api.menu->buttons, (std::vector<std::string>{"Today", "Help"}));
    EXPECT_EQ(api.menu->keys, (std::vector<std::string>{"V1001"}));
    EXPECT_EQ(scenario.steps[1].scan, "latest");

    // The environment's secret wins over the file's, as VANTREL_TOKEN does over token:.
    const auto fromEnvironment =
        parse(kHead + "api: {appid: wx1, secret_file: secret.txt}\nsteps: [{}]\n", withAppSecret(),
              folder.path().toStdString());
    ASSERT_TRUE(std::holds_alternative<Scenario>(fromEnvironment));
    EXPECT_EQ(std::get<Scenario>(fromEnvironment).api->secret, "s3cret");
    // The encryption's AppID serves when api: names none.
    const auto appIdOfEncryption =
        parse(kHead + "encryption: {mode: safe, aes_key: "
                      "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG, appid: wxEnc}\n"
                      "api: {}\nsteps: [{}]\n",
              withAppSecret());
    ASSERT_TRUE(std::holds_alternative<Scenario>(appIdOfEncryption))
        << std::get<ScenarioError>(appIdOfEncryption).text();
    EXPECT_EQ(std::get<Scenario>(appIdOfEncryption).api->appId, "wxEnc");
}

TEST(ScenarioFile, LocalApiMistakesNameTheirPlace) {
    const std::string api = kHead + "api: {appid: wx1}\n";
    const std::string attached = kHead + "api: {attach: api.db}\n";
    const struct {
        const char* name;
        std::string text;
        bool secret; // VANTREL_APP_SECRET set
        int line;
        int column;
        const char* message;
    } cases[] = {
        {"no secret", api + "steps: [{}]\n", false, 5, 6, "api needs the AppSecret"},
        {"unreadable secret file",
         kHead + "api: {appid: wx1, secret_file: nowhere.txt}\nsteps: [{}]\n", false, 5, 32,
         "api secret_file: cannot read"},
        {"no appid", kHead + "api: {}\nsteps: [{}]\n", true, 5, 6, "api needs appid"},
        {"listen without a port", kHead + "api: {appid: wx1, listen: loopback}\nsteps: [{}]\n",
         true, 5, 27, "api listen must be HOST:PORT"},
        {"attach with its own appid", kHead + "api: {attach: api.db, appid: wx1}\nsteps: [{}]\n",
         true, 5, 23, "appid belongs to an API the run starts"},
        {"expect api without api", kHead + "steps:\n  - expect: {api: {custom_send: {}}}\n", true,
         6, 14, "expect api needs api:"},
        {"unknown API call", api + "steps:\n  - expect: {api: {custom_sent: {}}}\n", true, 7, 20,
         "unknown key \"custom_sent\" in expect api"},
        {"unknown custom_send key", api + "steps:\n  - expect: {api: {custom_send: {to: x}}}\n",
         true, 7, 34, "unknown key \"to\" in custom_send"},
        {"menu with nothing to check", api + "steps:\n  - expect: {api: {menu: {within: 2s}}}\n",
         true, 7, 26, "needs buttons"},
        {"unknown variable in touser",
         api + "steps:\n  - expect: {api: {custom_send: {touser: '${who}'}}}\n", true, 7, 42,
         "unknown variable ${who}"},
        {"unknown fault", api + "steps:\n  - api_faults: ['/cgi-bin/token:explode']\n", true, 7, 17,
         "unknown fault \"explode\""},
        {"faults without api", kHead + "steps:\n  - api_faults: ['*:busy']\n", true, 6, 5,
         "api_faults needs api:"},
        {"faults on a running API", attached + "steps:\n  - api_faults: ['*:busy']\n", true, 7, 5,
         "not steered from here"},
        {"scan on a running API", attached + "steps:\n  - scan: latest\n", true, 7, 5,
         "not steered from here"},
        {"api_window other than closed", api + "steps:\n  - api_window: open\n", true, 7, 17,
         "api_window takes closed"},
        {"scan with a push", api + "steps:\n  - scan: latest\n    push: text\n", true, 8, 5,
         "cannot be combined with push"},
        {"scan with a reply check", api + "steps:\n  - scan: latest\n    expect: {content: hi}\n",
         true, 8, 5, "expect status and api only"},
    };
    for (const auto& c : cases) {
        const auto loaded = parse(c.text, c.secret ? withAppSecret() : ScenarioOverrides{});
        ASSERT_TRUE(std::holds_alternative<ScenarioError>(loaded)) << c.name;
        const auto& error = std::get<ScenarioError>(loaded);
        EXPECT_EQ(error.line, c.line) << c.name << ": " << error.text();
        EXPECT_EQ(error.column, c.column) << c.name << ": " << error.text();
        EXPECT_NE(error.message.find(c.message), std::string::npos)
            << c.name << ": " << error.text();
    }
}

TEST(ScenarioVariables, ExpandedAndChecked) {
    const std::map<std::string, std::string> values{{"follower", "oF"}, {"now", "17"}};
    EXPECT_EQ(expandVariables("${follower} at ${now}, $5, $${now}", values),
              "oF at 17, $5, ${now}");
    EXPECT_EQ(expandVariables("${other}", values), "${other}");
    EXPECT_EQ(variablesIn("a ${x} $${y} ${z_1}").names, (std::vector<std::string>{"x", "z_1"}));
    EXPECT_TRUE(variablesIn("${x").error);
    EXPECT_TRUE(variablesIn("${1x}").error);
    EXPECT_TRUE(variablesIn("${a-b}").error);
}

} // namespace
} // namespace vantrel::cli
