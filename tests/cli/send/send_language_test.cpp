// vantrel-send's own messages in the user's language, the program run as a process under
// each locale. zh_CN.UTF-8 need not be generated on the machine: Qt takes the language
// from the variables' names, as the program does.

#include "message/notices.h"
#include "tests/cli/send/send_process_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <set>
#include <string>

namespace vantrel::cli::test {
namespace {

struct Language {
    const char* name;
    QStringList settings;
    bool chinese;
};

const Language kChinese{"LC_ALL=zh_CN.UTF-8", {"LC_ALL=zh_CN.UTF-8"}, true};
const Language kEnglish{"LC_ALL=C.UTF-8", {"LC_ALL=C.UTF-8"}, false};

const Language kLanguages[] = {
    kChinese,
    {"LANG=zh_CN.UTF-8", {"LANG=zh_CN.UTF-8"}, true},
    {"LANG=zh_TW.UTF-8", {"LANG=zh_TW.UTF-8"}, true},
    kEnglish,
    {"LANG=en_US.UTF-8", {"LANG=en_US.UTF-8"}, false},
    // Messages follow LC_MESSAGES where it is set apart from LANG.
    {"LANG=zh_CN.UTF-8 LC_MESSAGES=C.UTF-8", {"LANG=zh_CN.UTF-8", "LC_MESSAGES=C.UTF-8"}, false},
};

bool contains(const std::string& text, const std::string& fragment) {
    return text.find(fragment) != std::string::npos;
}

TEST_F(SendProcess, HelpIsInTheUsersLanguage) {
    for (const auto& language : kLanguages) {
        SCOPED_TRACE(language.name);
        const auto result = run({"--help"}, language.settings);
        ASSERT_EQ(result.exitCode, 0);
        // The program's own words and Qt's parser's alike.
        const std::string chinese[] = {"用法：", "选项：", "显示本帮助。", "退出码：",
                                       "加密模式（需 --platform）"};
        const std::string english[] = {"Usage:", "Options:", "Show this help.",
                                       "Exit status:", "Encrypted mode (--platform)"};
        for (std::size_t i = 0; i < std::size(chinese); ++i) {
            EXPECT_EQ(contains(result.out, chinese[i]), language.chinese) << chinese[i];
            EXPECT_EQ(contains(result.out, english[i]), !language.chinese) << english[i];
        }
    }
}

TEST_F(SendProcess, UsageErrorsAreInTheUsersLanguage) {
    struct Case {
        QStringList args;
        std::string english;
        std::string chinese;
    };
    const Case cases[] = {
        {{"--repeat", "0"},
         "--repeat needs a whole number of 1 or more",
         "--repeat 需要一个不小于 1 的整数"},
        // Qt's own parser message, carried by the program's catalogue.
        {{"--bogus"}, "Unknown option 'bogus'.", "未知选项 'bogus'。"},
        {{"--field", "Content=x"},
         "--field belongs to platform mode: add --platform",
         "--field 属于平台模式：请加上 --platform"},
    };
    for (const auto& c : cases) {
        for (const auto& language : {kChinese, kEnglish}) {
            SCOPED_TRACE(c.english + " / " + language.name);
            const auto result = run(c.args, language.settings);
            EXPECT_EQ(result.exitCode, 2);
            const auto& expected = language.chinese ? c.chinese : c.english;
            EXPECT_EQ(result.err, "vantrel-send: " + expected + "\n" +
                                      (language.chinese ? "用法说明见 'vantrel-send --help'。"
                                                        : "Try 'vantrel-send --help'.") +
                                      "\n");
        }
    }
}

// The finding is ours and translated; the server's text in it is quoted as it came, even
// where it looks like a placeholder.
TEST_F(SendProcess, FindingsAreInTheUsersLanguageAndQuoteTheServerUnchanged) {
    const std::string reply =
        "<xml><ToUserName>oFollower</ToUserName><FromUserName>gh_account</FromUserName>"
        "<CreateTime>1714036500</CreateTime><MsgType>%1 图文 %2</MsgType></xml>";
    auto server = LoopbackServer::replying(httpReply("200 OK", reply));
    const auto english = run(message(server, {"--content", "hi", "--check"}), kEnglish.settings);
    const auto chinese = run(message(server, {"--content", "hi", "--check"}), kChinese.settings);
    EXPECT_EQ(english.exitCode, 1);
    EXPECT_EQ(chinese.exitCode, 1);
    EXPECT_EQ(english.out, reply);
    EXPECT_EQ(chinese.out, reply);
    EXPECT_EQ(english.err,
              "vantrel-send: check: error: MsgType \"%1 图文 %2\" is no passive reply: "
              "text, "
              "image, voice, video, music, news or transfer_customer_service\n");
    EXPECT_EQ(chinese.err,
              "vantrel-send: 检查：错误：MsgType \"%1 图文 %2\" 不是被动回复的类型：应为 "
              "text、image、voice、video、music、news 或 "
              "transfer_customer_service\n");
}

// The notices vantrel-send shares with the window follow the run's language like every
// other line; in Chinese they are the window's own texts, to the character. The step that
// failed after a transport notice is net/'s technical English in both.
TEST_F(SendProcess, WindowNoticesFollowTheLanguage) {
    testing::RefusingPort refusing;
    auto failing = LoopbackServer::replying(httpReply("500 Internal Server Error", "boom"));
    struct Case {
        const char* name;
        QStringList args;
        std::string english;
        std::string_view chinese;
    };
    const Case cases[] = {
        {"server error", message(failing, {"--content", "hi"}),
         "vantrel-send: the server answered with an error (HTTP/1.1 500 Internal Server Error)",
         notices::kServerError},
        {"keyword missing", message(failing),
         "vantrel-send: the keyword is empty; nothing was sent: give a keyword (--content)",
         notices::kKeywordMissing},
        {"refused",
         {"--url", QString("http://127.0.0.1:%1/wx").arg(refusing.port()), "--content", "hi"},
         "vantrel-send: not sent: cannot connect to the server (connection refused) (connect:",
         notices::kTransportConnectionRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto english = run(c.args, kEnglish.settings);
        const auto chinese = run(c.args, kChinese.settings);
        EXPECT_TRUE(english.err.starts_with(c.english)) << english.err;
        EXPECT_TRUE(chinese.err.starts_with("vantrel-send: " + std::string(c.chinese)))
            << chinese.err;
        EXPECT_EQ(chinese.exitCode, english.exitCode);
    }
}

bool hasHan(const std::string& text) {
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return han.match(QString::fromStdString(text)).hasMatch();
}

// One language a run: under C.UTF-8 not one Chinese character on stderr, under zh_CN every
// line of ours in Chinese. The runs reach the lines a CI log holds: usage errors, notices,
// findings of every severity, the platform's clock, the forgery probe, the handshake and
// scenarios. No server here answers in Chinese, so any Chinese is ours.
TEST_F(SendProcess, EveryStderrLineIsInTheRunsLanguage) {
    testing::RefusingPort refusing;
    const std::string millis =
        "<xml><ToUserName><![CDATA[oFollower]]></ToUserName><FromUserName><![CDATA[gh_account]]>"
        "</FromUserName><CreateTime>1714036500123</CreateTime><MsgType><![CDATA[text]]>"
        "</MsgType><Content><![CDATA[hi]]></Content></xml>";
    auto warned = LoopbackServer::replying(httpReply("200 OK", millis));
    auto json = LoopbackServer::replying(httpReply("200 OK", R"({"errcode":0})"));
    auto empty = LoopbackServer::replying(httpReply("200 OK", ""));
    auto failing = LoopbackServer::replying(httpReply("500 Internal Server Error", "boom"));
    auto silent = LoopbackServer::replying(httpReply("200 OK", "success"));
    VerifyingServer verifying("tok");
    const auto refused = QString("http://127.0.0.1:%1/wx").arg(refusing.port());
    const QString scenario = folder_.filePath("steps.yaml");
    {
        QFile file(scenario);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("server: " + warned.url("/wx") +
                    "\ntoken: tok\nfollower: oFollower\naccount: gh_account\nsteps:\n"
                    "  - {push: text, expect: {check: clean}}\n  - {push: text, expect: "
                    "{content: no}}\n  - {push: txt}\n")
                       .c_str());
    }
    const QStringList runs[] = {
        {"--repeat", "0"},
        {"--strict"},
        message(warned, {"--content", "hi", "--check"}),
        message(warned, {"--platform", "--check", "--strict", "--retry", "2"}),
        message(json, {"--platform", "--check", "--show-request"}),
        message(empty, {"--content", "hi", "--check"}),
        message(failing, {"--content", "hi"}),
        message(failing),
        {"--url", refused, "--content", "hi"},
        message(silent, {"--platform", "--probe-forgery"}),
        message(*verifying, {"--platform", "--verify"}),
        message(silent, {"--platform", "--type", "fax"}),
        {"--scenario", scenario},
        {"--scenario", folder_.filePath("missing.yaml")},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto english = run(args, kEnglish.settings);
        EXPECT_FALSE(hasHan(english.err)) << english.err;
        const auto chinese = run(args, kChinese.settings);
        for (const auto& line : QString::fromStdString(chinese.err).split('\n')) {
            if (line.startsWith(QStringLiteral("vantrel-send: "))) {
                EXPECT_TRUE(hasHan(line.toStdString())) << line.toStdString();
            }
        }
    }
}

// A scenario's verdict words stay as scripts grep them; what failed, the file's mistakes
// and the summary are in the user's language, the file's location and key names as given.
TEST_F(SendProcess, ScenarioMessagesAreInTheUsersLanguage) {
    auto server = LoopbackServer::replying(
        httpReply("200 OK", "<xml><MsgType>text</MsgType><Content>bye</Content></xml>"));
    const std::string head =
        "server: " + server.url("/wx") + "\ntoken: tok\nfollower: oFollower\naccount: gh_account\n";
    struct Case {
        const char* file;
        std::string text;
        int exitCode;
        bool onStdout;
        std::string english;
        std::string chinese;
    };
    const Case cases[] = {
        {"failing.yaml",
         head + "steps:\n  - name: greeting\n    push: text\n    fields: {Content: hi}\n"
                "    expect:\n      content: hello\n",
         1, true,
         "FAIL   greeting  \\d+\\.\\d ms\n"
         "       Content: expected \"hello\", got \"bye\"\n"
         "       reply: \"<xml>.*</xml>\"\n"
         "       request:\n[\\s\\S]*\n"
         "0 passed, 1 failed, 0 could not run, 0 skipped \\(\\d+\\.\\d ms\\)\n",
         "FAIL   greeting  \\d+\\.\\d ms\n"
         "       Content：应为 \"hello\"，实际为 \"bye\"\n"
         "       回复：\"<xml>.*</xml>\"\n"
         "       请求：\n[\\s\\S]*\n"
         "0 个通过，1 个失败，0 个无法运行，0 个跳过（\\d+\\.\\d ms）\n"},
        {"mistaken.yaml", head + "steps:\n  - push: text\n    expect: {statu: 200}\n", 2, false,
         "mistaken.yaml:7:14: unknown key \"statu\" in expect; known keys: status, ",
         "mistaken.yaml:7:14: expect 中有未知的键 \"statu\"；可用的键：status, "},
    };
    for (const auto& c : cases) {
        const auto path = folder_.filePath(c.file);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text.data(), static_cast<qsizetype>(c.text.size()));
        file.close();
        for (const auto& language :
             {Language{"LANG=zh_CN.UTF-8", {"LANG=zh_CN.UTF-8"}, true}, kEnglish}) {
            SCOPED_TRACE(std::string(c.file) + " / " + language.name);
            const auto result = run({"--scenario", path}, language.settings);
            EXPECT_EQ(result.exitCode, c.exitCode);
            const auto& shown = c.onStdout ? result.out : result.err;
            const QRegularExpression expected(
                QString::fromStdString(language.chinese ? c.chinese : c.english));
            EXPECT_TRUE(expected.match(QString::fromStdString(shown)).hasMatch()) << shown;
            const QRegularExpression other(
                QString::fromStdString(language.chinese ? c.english : c.chinese));
            EXPECT_FALSE(other.match(QString::fromStdString(shown)).hasMatch()) << shown;
        }
    }
}

std::set<QString> placeholders(const QString& text) {
    std::set<QString> found;
    for (const auto& match : QRegularExpression("%\\d+").globalMatch(text)) {
        found.insert(match.captured());
    }
    return found;
}

std::set<std::string> windowNotices() {
    using namespace notices;
    return {std::string(kKeywordMissing),
            std::string(kMenuEventMissing),
            std::string(kLocationMissing),
            std::string(kEmptyReply),
            std::string(kServerError),
            std::string(kTransportUnknown),
            std::string(kTransportUnsupportedScheme),
            std::string(kTransportBadAddress),
            std::string(kTransportNameLookup),
            std::string(kTransportConnectionRefused),
            std::string(kTransportConnectFailed),
            std::string(kTransportTimeout),
            std::string(kTransportConnectionClosed),
            std::string(kTransportReplyTooLarge),
            std::string(kTransportIo),
            std::string(kTransportTls)};
}

// Each catalogue in the repository translates every message it holds, and keeps each
// placeholder: a lost %2 would drop the value it stands for from the message.
TEST(SendTranslations, EveryMessageIsTranslatedWithItsPlaceholders) {
    const QDir folder(QStringLiteral(VANTREL_SEND_TRANSLATIONS));
    const auto catalogues = folder.entryList({"*.ts"}, QDir::Files);
    ASSERT_FALSE(catalogues.isEmpty());
    for (const auto& name : catalogues) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        QXmlStreamReader reader(&file);
        QString context;
        QString source;
        bool sawMessage = false;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            if (reader.name() == u"name") {
                context = reader.readElementText();
            } else if (reader.name() == u"source") {
                source = reader.readElementText();
            } else if (reader.name() == u"translation") {
                sawMessage = true;
                const auto type = reader.attributes().value("type").toString();
                const auto translation = reader.readElementText();
                SCOPED_TRACE((name + ": " + context + ": " + source).toStdString());
                EXPECT_TRUE(type.isEmpty()) << type.toStdString();
                EXPECT_FALSE(translation.isEmpty());
                EXPECT_EQ(placeholders(translation), placeholders(source));
                if (context == u"Notices") {
                    EXPECT_TRUE(windowNotices().contains(translation.toStdString()))
                        << "the window's notice, to the character: " << translation.toStdString();
                }
            }
        }
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        EXPECT_TRUE(sawMessage) << name.toStdString();
    }
}

} // namespace
} // namespace vantrel::cli::test
