// Scenarios with the platform's API beside them, run as CI runs them: a server that answers
// "success" at once and sends its real answer later through the local API, as servers whose
// work outlasts the platform's 5 seconds do. The API is started by vantrel-send itself.

#include "local_api_client.h"
#include "tests/cli/send/send_process_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <condition_variable>
#include <deque>
#include <functional>
#include <regex>
#include <thread>

namespace vantrel::cli::test {
namespace {

constexpr const char* kApiAppId = "wx0123456789abcdef";
constexpr const char* kApiSecret = "api-secret-for-tests-0123456789";

using vantrel::testing::callLocalApi;
using vantrel::testing::freeLoopbackPort;

// A server that answers every push "success" at once and does its real work afterwards,
// on a thread of its own, through the local API: what the push's Content asks for.
class AsyncServer {
public:
    explicit AsyncServer(std::uint16_t apiPort)
        : apiPort_(apiPort), worker_([this] { work(); }), server_([this](LoopbackConnection& c) {
              const auto push = bodyOf(c.readRequest());
              c.send(httpReply("200 OK", "success"));
              std::lock_guard lock(mutex_);
              pushes_.push_back(push);
              jobs_.push_back(push);
              wake_.notify_all();
          }) {}

    ~AsyncServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    std::string url() const { return server_.url("/wx"); }
    std::vector<std::string> pushes() {
        std::lock_guard lock(mutex_);
        return pushes_;
    }
    // The errcode of each call but the token's, in order.
    std::vector<std::pair<std::string, int>> errcodes() {
        std::lock_guard lock(mutex_);
        return errcodes_;
    }
    // The errcode of each access_token request, in order.
    std::vector<int> tokenErrcodes() {
        std::lock_guard lock(mutex_);
        return tokenErrcodes_;
    }

private:
    // Fetches a token as SDKs do: once more after "system busy".
    std::string token() {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto reply =
                callLocalApi(apiPort_, "GET",
                             std::string("/cgi-bin/token?grant_type=client_credential&appid=") +
                                 kApiAppId + "&secret=" + kApiSecret);
            {
                std::lock_guard lock(mutex_);
                tokenErrcodes_.push_back(reply.value("errcode").toInt());
            }
            if (reply.contains("access_token")) {
                return reply.value("access_token").toString().toStdString();
            }
        }
        return {};
    }

    void post(const std::string& path, const QJsonObject& body) {
        const auto reply = callLocalApi(apiPort_, "POST", path + "?access_token=" + token(), body);
        std::lock_guard lock(mutex_);
        errcodes_.emplace_back(path, reply.value("errcode").toInt());
    }

    static QJsonObject text(const std::string& touser, const std::string& content) {
        return {{"touser", QString::fromStdString(touser)},
                {"msgtype", "text"},
                {"text", QJsonObject{{"content", QString::fromStdString(content)}}}};
    }

    void act(const std::string& push) {
        const auto follower = elementText(push, "FromUserName");
        const auto content = elementText(push, "Content");
        const auto event = elementText(push, "Event");
        if (content == "where is my order") {
            post("/cgi-bin/message/custom/send", text(follower, "your order 42 is on its way"));
        } else if (content == "answer someone else") {
            post("/cgi-bin/message/custom/send", text("oSomeoneElse", "your order"));
        } else if (content == "deploy") {
            post("/cgi-bin/menu/create",
                 QJsonObject{
                     {"button",
                      QJsonArray{
                          QJsonObject{{"type", "click"}, {"name", "Today"}, {"key", "V1001_TODAY"}},
                          QJsonObject{
                              {"type", "view"}, {"name", "Help"}, {"url", "http://x/help"}}}}});
            post(
                "/cgi-bin/qrcode/create",
                QJsonObject{{"action_name", "QR_SCENE"},
                            {"action_info", QJsonObject{{"scene", QJsonObject{{"scene_id", 7}}}}}});
        } else if (content == "remind me") {
            post("/cgi-bin/message/template/send",
                 QJsonObject{{"touser", QString::fromStdString(follower)},
                             {"template_id", "TPL_REMIND"},
                             {"data", QJsonObject{}}});
        } else if (event == "SCAN" || event == "subscribe") {
            post("/cgi-bin/message/custom/send",
                 text(follower, "scanned " + elementText(push, "EventKey")));
        }
    }

    void work() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;
            }
            const auto push = jobs_.front();
            jobs_.pop_front();
            lock.unlock();
            act(push);
            lock.lock();
        }
    }

    std::uint16_t apiPort_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> jobs_;
    std::vector<std::string> pushes_;
    std::vector<int> tokenErrcodes_;
    std::vector<std::pair<std::string, int>> errcodes_;
    bool stopping_ = false;
    std::thread worker_;
    LoopbackServer server_; // last: its script uses everything above
};

class ScenarioApiProcess : public SendProcess {
protected:
    std::string scenario(const std::string& url, const std::string& steps) {
        return write("async.yaml", "server: " + url +
                                       "\ntoken: tok\nfollower: oFollower\naccount: gh_account\n"
                                       "api: {appid: " +
                                       kApiAppId + ", listen: '127.0.0.1:" +
                                       std::to_string(apiPort_) + "'}\nsteps:\n" + steps);
    }

    SendRun runScenario(const std::string& path, QStringList more = {}) {
        return run(QStringList{"--scenario", QString::fromStdString(path)} + more,
                   {"LC_ALL=C.UTF-8", QString("VANTREL_APP_SECRET=") + kApiSecret});
    }

    std::uint16_t apiPort_ = freeLoopbackPort();
};

TEST_F(ScenarioApiProcess, TheAnswerThatComesLaterThroughTheApi) {
    AsyncServer server(apiPort_);
    const auto path =
        scenario(server.url(), R"(  - name: the answer comes as a customer-service message
    fields: {Content: where is my order}
    expect: {reply: none, api: {custom_send: {touser: '${follower}', content_contains: order, within: 10s}}}
  - name: an answer to someone else is not the follower's
    fields: {Content: answer someone else}
    expect: {reply: none, api: {custom_send: {content_contains: order, within: 1s}}}
)");
    const auto junit = folder_.filePath("junit.xml");
    const auto result = runScenario(path, {"--junit", junit});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("PASS   the answer comes as a customer-service message"),
              std::string::npos)
        << result.out;
    // What was expected, and what the server did instead.
    EXPECT_NE(result.out.find("FAIL   an answer to someone else is not the follower's"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("no message/custom/send to oFollower containing \"order\" within "
                              "1 s; the server made these calls:"),
              std::string::npos)
        << result.out;
    const auto refused =
        result.out.find("POST /cgi-bin/message/custom/send?access_token=*** -> 40003");
    ASSERT_NE(refused, std::string::npos) << result.out;
    // The refused call's body, as the server sent it, up to the step's reply.
    const auto refusedCall =
        result.out.substr(refused, result.out.find("reply:", refused) - refused);
    EXPECT_TRUE(std::regex_search(refusedCall, std::regex(R"("touser":\s*"oSomeoneElse")")))
        << result.out;
    EXPECT_NE(result.err.find("on loopback only"), std::string::npos) << result.err;

    // JUnit holds each step's calls under the step, the secret and token blanked.
    QFile file(junit);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto xml = file.readAll().toStdString();
    EXPECT_EQ(xml.find(kApiSecret), std::string::npos);
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    std::map<std::string, std::string> out; // step name -> its system-out
    std::string step;
    while (reader.readNextStartElement() || !reader.atEnd()) {
        if (reader.isStartElement() && reader.name() == QLatin1String("testcase")) {
            step = reader.attributes().value("name").toString().toStdString();
        } else if (reader.isStartElement() && reader.name() == QLatin1String("system-out")) {
            out[step] = reader.readElementText().toStdString();
        }
        if (!reader.isStartElement()) {
            reader.readNext();
        }
    }
    const auto& first = out["the answer comes as a customer-service message"];
    EXPECT_NE(first.find("GET /cgi-bin/token?grant_type=client_credential&appid=" +
                         std::string(kApiAppId) + "&secret=*** -> 0"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("POST /cgi-bin/message/custom/send?access_token=*** -> 0 {"),
              std::string::npos)
        << first;
    // The call's body as the server sent it, spaced or not.
    EXPECT_TRUE(std::regex_search(first, std::regex(R"("touser":\s*"oFollower")"))) << first;
    EXPECT_EQ(first.find("oSomeoneElse"), std::string::npos) << first;
    EXPECT_NE(out["an answer to someone else is not the follower's"].find("oSomeoneElse"),
              std::string::npos);
}

TEST_F(ScenarioApiProcess, AStepsFaultIsWhatTheServerSees) {
    AsyncServer server(apiPort_);
    const auto path = scenario(server.url(), R"(  - name: the first token request is busy
    fields: {Content: where is my order}
    api_faults: ['/cgi-bin/token:busy:next=1']
    expect: {reply: none, api: {custom_send: {content_contains: order, within: 10s}}}
  - name: the next step has no fault
    fields: {Content: where is my order}
    expect: {reply: none, api: {custom_send: {content_contains: order, within: 10s}}}
  - name: the follower's 48 hours are over
    fields: {Content: where is my order}
    api_window: closed
    expect: {reply: none, api: {custom_send: {content_contains: order, within: 1s}}}
)");
    const auto result = runScenario(path);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    // Busy once, then a token after the retry; the second step's first request works.
    EXPECT_EQ(server.tokenErrcodes(), (std::vector<int>{-1, 0, 0, 0})) << result.out;
    const std::vector<std::pair<std::string, int>> sends{{"/cgi-bin/message/custom/send", 0},
                                                         {"/cgi-bin/message/custom/send", 0},
                                                         {"/cgi-bin/message/custom/send", 45015}};
    EXPECT_EQ(server.errcodes(), sends) << result.out;
    EXPECT_NE(result.out.find("FAIL   the follower's 48 hours are over"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("POST /cgi-bin/message/custom/send?access_token=*** -> 45015"),
              std::string::npos)
        << result.out;
}

TEST_F(ScenarioApiProcess, MenuTemplateAndAScannedQrCode) {
    AsyncServer server(apiPort_);
    const auto path = scenario(server.url(), R"(  - name: deploy
    fields: {Content: deploy}
    expect:
      reply: none
      api: {menu: {buttons: [Today, Help], keys: [V1001_TODAY], within: 10s}}
  - name: remind
    fields: {Content: remind me}
    expect: {reply: none, api: {template_send: {template_id: TPL_REMIND, within: 10s}}}
  - name: the follower scans the code the server created
    scan: latest
    expect: {api: {custom_send: {content_contains: scanned 7, within: 10s}}}
  - name: a menu the server never made
    fields: {Content: hello}
    expect: {reply: none, api: {menu: {buttons: [Shop], within: 500ms}}}
)");
    const auto result = runScenario(path);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    for (const auto* passed : {"PASS   deploy", "PASS   remind",
                               "PASS   the follower scans the code the server created"}) {
        EXPECT_NE(result.out.find(passed), std::string::npos) << passed << "\n" << result.out;
    }
    EXPECT_NE(result.out.find("no menu with the buttons [Shop] within 500 ms; the menu has the "
                              "buttons [Today, Help] and the keys [V1001_TODAY]"),
              std::string::npos)
        << result.out;
    // The platform's own pushes reached the server: the template's job report, the scan.
    bool jobFinished = false;
    bool scanned = false;
    for (const auto& push : server.pushes()) {
        jobFinished |= elementText(push, "Event") == "TEMPLATESENDJOBFINISH";
        scanned |= elementText(push, "Event") == "SCAN" && elementText(push, "EventKey") == "7" &&
                   elementText(push, "FromUserName") == "oFollower";
    }
    EXPECT_TRUE(jobFinished);
    EXPECT_TRUE(scanned);
}

// A vantrel-api started apart, as a CI job may run it: the scenario shares its state file,
// notes its pushes there and reads the server's calls back from it.
TEST_F(ScenarioApiProcess, AttachedToARunningApiThroughItsStateFile) {
    QProcess api;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VANTREL_APP_SECRET", kApiSecret);
    api.setProcessEnvironment(environment);
    api.start(QStringLiteral(VANTREL_API_PROGRAM),
              {"--appid", kApiAppId, "--listen", QString("127.0.0.1:%1").arg(apiPort_), "--state",
               folder_.filePath("api.db"), "--quiet"});
    ASSERT_TRUE(api.waitForStarted(10'000));
    while (!api.canReadLine() && api.waitForReadyRead(10'000)) {
    }
    ASSERT_FALSE(api.readLine().trimmed().isEmpty()) << api.readAllStandardError().toStdString();

    AsyncServer server(apiPort_);
    const auto path = write("attached.yaml", "server: " + server.url() +
                                                 "\ntoken: tok\nfollower: oFollower\n"
                                                 "account: gh_account\napi: {attach: api.db}\n"
                                                 "steps:\n"
                                                 "  - fields: {Content: where is my order}\n"
                                                 "    expect: {reply: none, api: {custom_send: "
                                                 "{content_contains: order, within: 10s}}}\n");
    const auto result = run({"--scenario", QString::fromStdString(path)});
    api.terminate();
    api.waitForFinished(10'000);
    // The push opened the follower's window in the shared file, or the send would be 40003.
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

// The example a user copies: examples/async-server.js under its own scenario.
TEST_F(ScenarioApiProcess, TheAsyncServerExamplePassesItsScenario) {
    const auto node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        GTEST_SKIP() << "node is not installed: the example server is a Node script";
    }
    const QString examples = QStringLiteral(VANTREL_EXAMPLES_DIR);
    QProcess server;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TOKEN", "tok");
    environment.insert("APPID", kApiAppId);
    environment.insert("APP_SECRET", kApiSecret);
    environment.insert("API_BASE", QString("http://127.0.0.1:%1").arg(apiPort_));
    environment.insert("PORT", "0");
    server.setProcessEnvironment(environment);
    server.start(node, {examples + "/async-server.js"});
    ASSERT_TRUE(server.waitForStarted(10'000));
    while (!server.canReadLine() && server.waitForReadyRead(10'000)) {
    }
    const auto line = server.readLine().trimmed().toStdString();
    ASSERT_TRUE(line.starts_with("listening on "))
        << line << server.readAllStandardError().toStdString();
    const auto url = line.substr(std::string("listening on ").size());

    QFile file(examples + "/async-server.yaml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto text = file.readAll().toStdString();
    const std::string fixedPort = "127.0.0.1:8360";
    ASSERT_NE(text.find(fixedPort), std::string::npos);
    for (auto at = text.find(fixedPort); at != std::string::npos; at = text.find(fixedPort, at)) {
        text.replace(at, fixedPort.size(), "127.0.0.1:" + std::to_string(apiPort_));
    }
    const auto result = runScenario(write("async-server.yaml", text),
                                    {"--url", QString::fromStdString(url), "--token", "tok"});
    server.kill();
    server.waitForFinished();
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err
                                  << server.readAllStandardError().toStdString();
    EXPECT_NE(result.out.find("2 passed"), std::string::npos) << result.out;
}

} // namespace
} // namespace vantrel::cli::test
