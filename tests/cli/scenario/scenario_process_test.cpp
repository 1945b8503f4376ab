// vantrel-send --scenario run as a process, as a CI job runs it, against scripted loopback
// servers: each kind of expectation passing and failing, variables and captures reaching
// the push, retries with both kinds of deduplication, encrypted replies, JUnit output.

#include "cli/scenario/scenario.h"
#include "platform/encrypted_reply.h"
#include "platform/message_crypt.h"
#include "tests/cli/send/send_process_fixture.h"

#include <QDateTime>
#include <QXmlStreamReader>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace vantrel::cli::test {
namespace {

using namespace std::chrono_literals;

std::string cdata(const char* name, const std::string& value) {
    return std::string("<") + name + "><![CDATA[" + value + "]]></" + name + ">";
}

// A reply to `push` from the account it was sent to, as a well-made server writes one.
std::string replyTo(const std::string& push, const std::string& rest,
                    std::int64_t createTime = QDateTime::currentSecsSinceEpoch()) {
    return "<xml>" + cdata("ToUserName", elementText(push, "FromUserName")) +
           cdata("FromUserName", elementText(push, "ToUserName")) + "<CreateTime>" +
           std::to_string(createTime) + "</CreateTime>" + rest + "</xml>";
}

std::string textReply(const std::string& push, const std::string& content) {
    return replyTo(push, cdata("MsgType", "text") + cdata("Content", content));
}

// An official account's server: greets subscribers, answers the NEWS menu with two
// articles, echoes text, and misbehaves on the keywords the tests send.
void converse(LoopbackConnection& c) {
    const auto request = c.readRequest();
    const auto push = bodyOf(request);
    const auto content = elementText(push, "Content");
    std::string reply;
    if (elementText(push, "Event") == "subscribe") {
        reply = textReply(push,
                          "Welcome, " + elementText(push, "FromUserName") + "! Your code is 7F3A");
    } else if (elementText(push, "EventKey") == "NEWS") {
        std::string items;
        for (const auto* title : {"Today", "Archive"}) {
            items += "<item>" + cdata("Title", title) + cdata("Description", "d") +
                     cdata("PicUrl", "http://x/p.jpg") +
                     cdata("Url", std::string("http://x/") + title) + "</item>";
        }
        reply = replyTo(push, cdata("MsgType", "news") + "<ArticleCount>2</ArticleCount>" +
                                  "<Articles>" + items + "</Articles>");
    } else if (content == "error") {
        c.send(httpReply("500 Internal Server Error", "boom"));
        return;
    } else if (content == "four digits") {
        c.send("HTTP/1.1 0200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nsuccess");
        return;
    } else if (content == "quiet") {
        reply = "success";
    } else if (content == "slow") {
        c.stall(3s);
        return;
    } else if (content == "hostile") {
        reply = "<!DOCTYPE xml [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                "<xml><MsgType>text</MsgType><Content>&b;&b;&b;&b;</Content></xml>";
    } else if (content == "swapped") {
        reply = "<xml>" + cdata("ToUserName", elementText(push, "ToUserName")) +
                cdata("FromUserName", elementText(push, "FromUserName")) + "<CreateTime>" +
                std::to_string(QDateTime::currentSecsSinceEpoch()) + "</CreateTime>" +
                cdata("MsgType", "text") + cdata("Content", "hi") + "</xml>";
    } else if (content == "controls") {
        reply = textReply(push, "\x1B[2J\x01 gone");
    } else {
        reply = textReply(push, "you said " + content);
    }
    c.send(httpReply("200 OK", reply));
}

class ScenarioProcess : public SendProcess {
protected:
    static std::string head(const LoopbackServer& server) {
        return "server: " + server.url("/wx") +
               "\ntoken: tok\nfollower: oFollower\naccount: gh_account\n";
    }

    SendRun runFile(const std::string& path, QStringList more = {}) {
        return run(QStringList{"--scenario", QString::fromStdString(path)} + more);
    }
};

// The line a step's verdict is on, and the indented lines printed under it.
std::string stepReport(const std::string& out, const std::string& name) {
    for (const auto* verdict : {"PASS ", "FAIL ", "ERROR", "SKIP "}) {
        const auto line = std::string(verdict) + "  " + name;
        for (auto at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) {
            const auto after = at + line.size();
            if ((at == 0 || out[at - 1] == '\n') && after < out.size() &&
                (out[after] == '\n' || out.compare(after, 2, "  ") == 0)) {
                auto end = out.find('\n', at);
                while (end != std::string::npos && end + 1 < out.size() && out[end + 1] == ' ') {
                    end = out.find('\n', end + 1);
                }
                return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
            }
        }
    }
    return {};
}

TEST_F(ScenarioProcess, EachExpectationPassesAndFails) {
    LoopbackServer server(converse);
    const struct {
        const char* name;
        const char* step; // the step's lines after its name
        const char* verdict;
        const char* shown; // printed under a failed step
    } cases[] = {
        {"status as expected", "push: text\n    fields: {Content: hi}", "PASS", ""},
        {"status error", "push: text\n    fields: {Content: error}", "FAIL",
         "status: expected 200, got \"HTTP/1.1 500 Internal Server Error\" with \"boom\""},
        {"status error expected", "fields: {Content: error}\n    expect: {status: 500}", "PASS",
         ""},
        {"no reply", "fields: {Content: quiet}\n    expect: {reply: none}", "PASS", ""},
        {"a reply where none is expected", "fields: {Content: hi}\n    expect: {reply: none}",
         "FAIL", "expected no reply (an empty body or \"success\"), got \"<xml>"},
        {"success where a reply is expected",
         "fields: {Content: quiet}\n    expect: {reply: message}", "FAIL",
         "expected a reply message, got \"success\""},
        {"msg_type", "push: click\n    fields: {EventKey: NEWS}\n    expect: {msg_type: news}",
         "PASS", ""},
        {"msg_type wrong", "fields: {Content: hi}\n    expect: {msg_type: news}", "FAIL",
         "MsgType: expected \"news\", got \"text\""},
        {"content equal", "fields: {Content: hi}\n    expect: {content: you said hi}", "PASS", ""},
        {"content unequal", "fields: {Content: hi}\n    expect: {content: you said bye}", "FAIL",
         "Content: expected \"you said bye\", got \"you said hi\""},
        {"content contains", "push: subscribe\n    expect: {content_contains: 'Welcome, '}", "PASS",
         ""},
        {"content lacks", "push: subscribe\n    expect: {content_contains: Goodbye}", "FAIL",
         "Content: expected to contain \"Goodbye\", got \"Welcome, oFollower! Your code is "
         "7F3A\""},
        {"content matches",
         "push: subscribe\n    expect: {content_matches: 'code is [0-9A-F]{4}$'}", "PASS", ""},
        {"content does not match", "push: subscribe\n    expect: {content_matches: '^code'}",
         "FAIL", "Content: expected to match /^code/, got \"Welcome"},
        {"articles",
         "push: click\n    fields: {EventKey: NEWS}\n"
         "    expect: {article_count: 2, titles: [Today, Archive]}",
         "PASS", ""},
        {"articles wrong",
         "push: click\n    fields: {EventKey: NEWS}\n"
         "    expect: {article_count: 1, titles: [Today]}",
         "FAIL", "titles: expected [\"Today\"], got [\"Today\", \"Archive\"]"},
        {"elements by path",
         "push: click\n    fields: {EventKey: NEWS}\n"
         "    expect:\n      elements:\n        Articles/item/Title: Today\n"
         "        Articles/item/Url: [http://x/Today, http://x/Archive]",
         "PASS", ""},
        {"element missing",
         "push: click\n    fields: {EventKey: NEWS}\n"
         "    expect: {elements: {Articles/item/Title: Archive, Image/MediaId: m}}",
         "FAIL", "Image/MediaId: expected \"m\", the reply has no Image/MediaId"},
        {"clean", "fields: {Content: hi}\n    expect: {check: clean}", "PASS", ""},
        {"status of four digits", "fields: {Content: four digits}", "FAIL",
         "malformed status line: \"HTTP/1.1 0200 OK\""},
        {"not clean", "fields: {Content: swapped}\n    expect: {check: clean}", "FAIL",
         "check: ToUserName"},
        {"hostile reply", "fields: {Content: hostile}\n    expect: {content: x}", "FAIL",
         "the reply cannot be read: the reply carries a DOCTYPE"},
        {"server controls", "fields: {Content: controls}\n    expect: {content: x}", "FAIL",
         "<![CDATA[\\x1B[2J\\x01 gone"},
        {"capture missing", "push: subscribe\n    capture: {code: Articles/item/Title}", "FAIL",
         "capture code: the reply has no Articles/item/Title"},
        {"needs what was not captured", "fields: {Content: '${code}'}", "SKIP",
         "not run: it needs ${code}, which an earlier step did not capture"},
        {"over its time", "fields: {Content: slow}\n    expect: {within: 300ms}", "FAIL",
         "no reply within 300 ms"},
    };
    std::string yaml = head(server) + "steps:\n";
    for (const auto& c : cases) {
        yaml += "  - name: " + std::string(c.name) + "\n    " + c.step + "\n";
    }
    const auto result = runFile(write("expectations.yaml", yaml));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    for (const auto& c : cases) {
        const auto report = stepReport(result.out, c.name);
        EXPECT_TRUE(report.starts_with(c.verdict)) << c.name << ":\n" << report << result.out;
        EXPECT_NE(report.find(c.shown), std::string::npos)
            << c.name << ": expected \"" << c.shown << "\" in\n"
            << report;
    }
    // A failed step shows the request it sent.
    EXPECT_NE(stepReport(result.out, "msg_type wrong").find("POST /wx?signature="),
              std::string::npos);
    EXPECT_NE(result.out.find("10 passed, 15 failed, 0 could not run, 1 skipped"),
              std::string::npos)
        << result.out;
}

TEST_F(ScenarioProcess, VariablesAndCapturesReachThePushAndTheChecks) {
    LoopbackServer server(converse);
    const auto before = QDateTime::currentSecsSinceEpoch();
    const auto result = runFile(write("captures.yaml", head(server) + R"(steps:
  - name: the time
    fields: {Content: '${now}'}
    expect: {content: 'you said ${now}'}
  - name: subscribe
    push: subscribe
    capture: {greeting: Content}
  - name: echo
    fields: {Content: '${greeting} / ${follower} / ${now} / $${now}'}
    expect: {content: 'you said ${greeting} / ${follower} / ${now} / $${now}'}
)"));
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    ASSERT_EQ(server.requests().size(), 3u);
    EXPECT_TRUE(stepReport(result.out, "the time").starts_with("PASS")) << result.out;
    const auto sent = elementText(bodyOf(server.requests()[2]), "Content");
    const std::string greeting = "Welcome, oFollower! Your code is 7F3A / oFollower / ";
    ASSERT_TRUE(sent.starts_with(greeting)) << sent;
    ASSERT_TRUE(sent.ends_with(" / ${now}")) << sent;
    const auto now = std::stoll(sent.substr(greeting.size()));
    EXPECT_GE(now, before);
    EXPECT_LE(now, QDateTime::currentSecsSinceEpoch());
}

// A value the server supplied is text in a pattern, not a pattern of its own: a captured
// ".*" cannot make content_matches pass for a reply it does not spell out.
TEST_F(ScenarioProcess, CapturedValuesAreLiteralInPatterns) {
    LoopbackServer server(converse);
    const auto result = runFile(write("pattern.yaml", head(server) + R"(steps:
  - name: capture
    fields: {Content: '.*'}
    capture: {said: Content}
  - name: another reply
    fields: {Content: anything}
    expect: {content_matches: '^${said}$'}
  - name: the same reply
    fields: {Content: '.*'}
    expect: {content_matches: '^${said}$'}
)"));
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_TRUE(stepReport(result.out, "another reply").starts_with("FAIL")) << result.out;
    EXPECT_TRUE(stepReport(result.out, "the same reply").starts_with("PASS")) << result.out;
}

// Remembers each MsgId's reply and answers every later delivery of it with the same one,
// made anew with a later CreateTime; or answers only the first and then "success".
class DedupingServer {
public:
    explicit DedupingServer(Dedupe kind)
        : server_([this, kind](LoopbackConnection& c) {
              const auto push = bodyOf(c.readRequest());
              const auto id = elementText(push, "MsgId");
              int delivery = 0;
              {
                  const std::lock_guard lock(mutex_);
                  delivery = ++deliveries_[id];
              }
              const auto reply =
                  kind == Dedupe::Once && delivery > 1
                      ? std::string("success")
                      : replyTo(push, cdata("MsgType", "text") + cdata("Content", "order " + id),
                                1714036500 + delivery);
              c.send(httpReply("200 OK", reply));
          }) {}
    LoopbackServer& operator*() { return server_; }
    LoopbackServer* operator->() { return &server_; }

private:
    std::mutex mutex_;
    std::map<std::string, int> deliveries_;
    LoopbackServer server_;
};

TEST_F(ScenarioProcess, RetriesDeliverTheSamePushAndCheckDeduplication) {
    const auto file = write("retry.yaml", R"(server: http://127.0.0.1:1/unused
token: tok
follower: oFollower
account: gh_account
steps:
  - name: same
    fields: {Content: pay}
    retry: 3
    dedupe: same
    expect: {content_contains: order}
  - name: once
    fields: {Content: pay}
    retry: 3
    retry_spacing: 50ms
    dedupe: once
    expect: {content_contains: order}
)");
    const struct {
        Dedupe server;
        const char* same;
        const char* once;
        const char* shown;
    } cases[] = {
        {Dedupe::Same, "PASS", "FAIL",
         "dedupe once: delivery 2 of 3 expected an empty body or \"success\" (the reply went "
         "with delivery 1 of 3), got \"<xml>"},
        {Dedupe::Once, "FAIL", "PASS",
         "dedupe same: delivery 2 of 3 expected the reply delivery 1 of 3 got"},
    };
    for (const auto& c : cases) {
        DedupingServer server(c.server);
        const auto result = runFile(file, {"--url", QString::fromStdString(server->url("/wx"))});
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        const auto same = stepReport(result.out, "same");
        const auto once = stepReport(result.out, "once");
        EXPECT_TRUE(same.starts_with(c.same)) << result.out;
        EXPECT_TRUE(once.starts_with(c.once)) << result.out;
        EXPECT_NE((same + once).find(c.shown), std::string::npos) << result.out;

        // Each step's three deliveries are one push: the same bytes, query and all.
        const auto requests = server->requests();
        ASSERT_EQ(requests.size(), 6u);
        for (const std::size_t first : {0u, 3u}) {
            EXPECT_EQ(requests[first + 1], requests[first]);
            EXPECT_EQ(requests[first + 2], requests[first]);
        }
        EXPECT_NE(elementText(bodyOf(requests[0]), "MsgId"),
                  elementText(bodyOf(requests[3]), "MsgId"));
    }
}

// The platform delivers again because a reply was late; the follower gets the answer to
// a later delivery, so a step with retry: passes on it and says what was late.
TEST_F(ScenarioProcess, ARetryStepTakesTheFirstAnsweredDelivery) {
    std::atomic<int> connections{0};
    LoopbackServer lateOnce([&connections](LoopbackConnection& c) {
        const auto push = bodyOf(c.readRequest());
        if (++connections == 1) {
            c.stall(1500ms); // past the step's 1 s, and the server answers nothing
            return;
        }
        c.send(httpReply("200 OK", textReply(push, "done")));
    });
    LoopbackServer neverAnswers([](LoopbackConnection& c) {
        c.readRequest();
        c.stall(3s);
    });
    const auto file = write("late.yaml", R"(server: http://127.0.0.1:1/unused
token: tok
follower: oFollower
account: gh_account
steps:
  - name: late
    retry: 2
    dedupe: same
    expect: {content: done, within: 1s}
)");
    const auto late = runFile(file, {"--url", QString::fromStdString(lateOnce.url("/wx"))});
    EXPECT_EQ(late.exitCode, 0) << late.out << late.err;
    EXPECT_NE(stepReport(late.out, "late").find("delivery 1 of 2: no reply within 1000 ms"),
              std::string::npos)
        << late.out;

    const auto never = runFile(file, {"--url", QString::fromStdString(neverAnswers.url("/wx"))});
    EXPECT_EQ(never.exitCode, 1) << never.out << never.err;
    EXPECT_NE(stepReport(never.out, "late")
                  .find("no reply within 1000 ms to any of the 2 "
                        "deliveries"),
              std::string::npos)
        << never.out;
}

// Safe mode: the push opened with the account's key, the reply sealed, or (for "plain")
// left in the clear, which the platform refuses in this mode.
void safeModeServer(LoopbackConnection& c) {
    const auto request = c.readRequest();
    const auto opened =
        platform::decryptMessage(elementText(bodyOf(request), "Encrypt"), messageKey());
    const auto content = elementText(opened.message, "Content");
    const auto reply = textReply(opened.message, "got " + content);
    c.send(
        httpReply("200 OK", content == "plain"
                                ? reply
                                : platform::sealReply(reply, "tok", messageKey(), kAppId,
                                                      "1409304348", "xxxxxx", "aaaabbbbccccdddd")));
}

TEST_F(ScenarioProcess, EncryptedRepliesAreOpenedBeforeTheyAreJudged) {
    LoopbackServer server(safeModeServer);
    // The key and AppID come from the command line, as a CI job passes its secrets.
    const auto result = runFile(
        write("safe.yaml", head(server) + R"(encryption: {mode: safe}
steps:
  - name: sealed
    fields: {Content: hi}
    expect: {content: got hi, check: clean}
  - name: in the clear
    fields: {Content: plain}
    expect: {content: got plain}
)"),
        {"--aes-key", QString::fromStdString(kAesKey), "--appid", QString::fromStdString(kAppId)});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_TRUE(stepReport(result.out, "sealed").starts_with("PASS")) << result.out;
    const auto clear = stepReport(result.out, "in the clear");
    EXPECT_TRUE(clear.starts_with("FAIL")) << result.out;
    EXPECT_NE(clear.find("a plain reply in safe mode"), std::string::npos) << clear;
    EXPECT_NE(clear.find("push before encryption:"), std::string::npos) << clear;
    EXPECT_NE(clear.find("<Content><![CDATA[plain]]></Content>"), std::string::npos) << clear;
}

TEST_F(ScenarioProcess, WindowTrafficSendsTheWindowsBytes) {
    LoopbackServer server(converse);
    const auto result = runFile(write("window.yaml", head(server) + R"(traffic: window
steps:
  - name: keyword
    push: text
    fields: {content: hi}
    expect: {content: you said hi}
)"));
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    ASSERT_EQ(server.requests().size(), 1u);
    const auto request = server.requests()[0];
    EXPECT_TRUE(requestLine(request).starts_with("POST /wx?token=tok HTTP/1.0")) << request;
    EXPECT_NE(request.find("User-Agent: Mozilla/3.0 (compatible; Indy Library)"),
              std::string::npos);
}

TEST_F(ScenarioProcess, WhatKeepsAScenarioFromRunningExitsWithTwo) {
    const testing::RefusingPort closed;
    const auto unreachable = runFile(write("closed.yaml", R"(server: http://127.0.0.1:)" +
                                                              std::to_string(closed.port()) +
                                                              R"(/wx
token: tok
follower: oFollower
account: gh_account
steps:
  - name: first
  - name: second
)"));
    EXPECT_EQ(unreachable.exitCode, 2) << unreachable.out << unreachable.err;
    EXPECT_TRUE(stepReport(unreachable.out, "first").starts_with("ERROR")) << unreachable.out;
    EXPECT_TRUE(stepReport(unreachable.out, "second").starts_with("SKIP")) << unreachable.out;

    const auto path = write("bad.yaml", "server: http://127.0.0.1:1/wx\ntoken: t\n"
                                        "follower: f\naccount: a\nsteps:\n  - push: text\n"
                                        "    expect: {msgtype: text}\n");
    const auto bad = runFile(path);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find(path + ":7:14: unknown key \"msgtype\" in expect"), std::string::npos)
        << bad.err;
}

struct JUnitCase {
    std::string name;
    std::string classname;
    std::string time;
    std::string outcome; // "", "failure", "error", "skipped"
    std::string message;
    std::string text;
    std::string systemOut;
};

struct JUnitSuite {
    std::map<std::string, std::string> attributes;
    std::vector<JUnitCase> cases;
};

std::vector<JUnitSuite> readJUnit(const QString& path, std::string& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = "no JUnit file";
        return {};
    }
    QXmlStreamReader xml(&file);
    std::vector<JUnitSuite> suites;
    bool root = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        const auto value = [&xml](const char* name) {
            return xml.attributes().value(QLatin1String(name)).toString().toStdString();
        };
        if (xml.name() == u"testsuites") {
            root = true;
        } else if (xml.name() == u"testsuite") {
            suites.emplace_back();
            for (const auto* name :
                 {"name", "tests", "failures", "errors", "skipped", "time", "timestamp"}) {
                suites.back().attributes[name] = value(name);
            }
        } else if (xml.name() == u"testcase" && !suites.empty()) {
            suites.back().cases.push_back(
                {value("name"), value("classname"), value("time"), {}, {}, {}, {}});
        } else if (xml.name() == u"system-out" && !suites.empty() && !suites.back().cases.empty()) {
            suites.back().cases.back().systemOut = xml.readElementText().toStdString();
        } else if (!suites.empty() && !suites.back().cases.empty()) {
            auto& testcase = suites.back().cases.back();
            testcase.outcome = xml.name().toString().toStdString();
            testcase.message = value("message");
            testcase.text = xml.readElementText().toStdString();
        }
    }
    if (xml.hasError() || !root) {
        error = "not JUnit XML: " + xml.errorString().toStdString();
    }
    return suites;
}

TEST_F(ScenarioProcess, JUnitOutputHoldsEverySuiteAndCase) {
    LoopbackServer server(converse);
    const auto good = write("conversation.yaml", head(server) + R"(name: conversation
steps:
  - name: greets
    push: subscribe
    expect: {content_contains: Welcome}
  - name: controls
    fields: {Content: controls}
    expect: {content: calm}
)");
    const auto bad = write("broken.yaml", head(server) + "steps: []\n");
    const auto junit = folder_.filePath("results.xml");
    const auto result = run({"--scenario", QString::fromStdString(good), "--scenario",
                             QString::fromStdString(bad), "--junit", junit});
    EXPECT_EQ(result.exitCode, 2) << result.out << result.err;

    std::string error;
    const auto suites = readJUnit(junit, error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(suites.size(), 2u);

    const auto& conversation = suites[0];
    EXPECT_EQ(conversation.attributes.at("name"), "conversation");
    EXPECT_EQ(conversation.attributes.at("tests"), "2");
    EXPECT_EQ(conversation.attributes.at("failures"), "1");
    EXPECT_EQ(conversation.attributes.at("errors"), "0");
    EXPECT_TRUE(QDateTime::fromString(
                    QString::fromStdString(conversation.attributes.at("timestamp")), Qt::ISODate)
                    .isValid())
        << conversation.attributes.at("timestamp");
    ASSERT_EQ(conversation.cases.size(), 2u);
    for (const auto& testcase : conversation.cases) {
        EXPECT_EQ(testcase.classname, "conversation");
        EXPECT_GE(QString::fromStdString(testcase.time).toDouble(), 0.0) << testcase.time;
        EXPECT_NE(testcase.time.find('.'), std::string::npos) << testcase.time;
    }
    EXPECT_EQ(conversation.cases[0].name, "greets");
    EXPECT_EQ(conversation.cases[0].outcome, "");
    EXPECT_EQ(conversation.cases[1].name, "controls");
    EXPECT_EQ(conversation.cases[1].outcome, "failure");
    EXPECT_TRUE(conversation.cases[1].message.starts_with("the reply cannot be read: "))
        << conversation.cases[1].message;
    // The server's control characters cannot break the XML: they are shown, escaped.
    EXPECT_NE(conversation.cases[1].text.find("<![CDATA[\\x1B[2J\\x01 gone"), std::string::npos)
        << conversation.cases[1].text;

    const auto& broken = suites[1];
    EXPECT_EQ(broken.attributes.at("errors"), "1");
    ASSERT_EQ(broken.cases.size(), 1u);
    EXPECT_EQ(broken.cases[0].outcome, "error");
    EXPECT_NE(broken.cases[0].message.find("broken.yaml:5:8: steps is an empty list"),
              std::string::npos)
        << broken.cases[0].message;
}

// A server on a Node library answers in milliseconds: the platform takes that, so check:
// clean passes with a warning beside the step and in JUnit, and --strict fails it. Two
// steps in one second never share a CreateTime, and a step may encrypt on its own.
TEST_F(ScenarioProcess, CheckWarningsPassUnlessStrict) {
    std::mutex mutex;
    std::vector<std::string> pushes;
    LoopbackServer server([&](LoopbackConnection& c) {
        const auto request = c.readRequest();
        auto push = bodyOf(request);
        if (!elementText(push, "Encrypt").empty()) {
            push = platform::decryptMessage(elementText(push, "Encrypt"), messageKey()).message;
        }
        {
            const std::lock_guard lock(mutex);
            pushes.push_back(push);
        }
        c.send(httpReply("200 OK", replyTo(push, cdata("MsgType", "text") + cdata("Content", "hi"),
                                           QDateTime::currentMSecsSinceEpoch())));
    });
    const auto file = write("millis.yaml", head(server) + R"(steps:
  - name: first
    expect: {check: clean}
  - name: second
    expect: {check: clean}
  - name: sealed
    encryption: {mode: compat}
)");
    const auto junit = folder_.filePath("millis.xml");
    const auto secrets = QStringList{"--aes-key", QString::fromStdString(kAesKey), "--appid",
                                     QString::fromStdString(kAppId)};
    const auto lenient = runFile(file, QStringList{"--junit", junit} + secrets);
    EXPECT_EQ(lenient.exitCode, 0) << lenient.out << lenient.err;
    const auto first = stepReport(lenient.out, "first");
    EXPECT_TRUE(first.starts_with("PASS")) << lenient.out;
    EXPECT_NE(first.find("check: warning: CreateTime"), std::string::npos) << first;
    std::string error;
    const auto suites = readJUnit(junit, error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(suites.size(), 1u);
    ASSERT_EQ(suites[0].cases.size(), 3u);
    EXPECT_EQ(suites[0].cases[0].outcome, "");
    EXPECT_NE(suites[0].cases[0].systemOut.find("milliseconds"), std::string::npos);

    const auto strict = runFile(file, QStringList{"--strict"} + secrets);
    EXPECT_EQ(strict.exitCode, 1) << strict.out;
    EXPECT_TRUE(stepReport(strict.out, "first").starts_with("FAIL")) << strict.out;

    const std::lock_guard lock(mutex);
    ASSERT_EQ(pushes.size(), 6u);
    std::set<std::string> times;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(times.insert(elementText(pushes[i], "CreateTime")).second) << pushes[i];
    }
    EXPECT_EQ(elementText(pushes[2], "Content"), "hello") << "the sealed step, opened";
}

} // namespace
} // namespace vantrel::cli::test
