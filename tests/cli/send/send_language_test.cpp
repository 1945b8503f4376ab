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
    EXPECT_EQ(english.err, "vantrel-send: check: MsgType \"%1 图文 %2\" is no passive reply: text, "
                           "image, voice, video, music, news or transfer_customer_service\n");
    EXPECT_EQ(chinese.err, "vantrel-send: 检查：MsgType \"%1 图文 %2\" 不是被动回复的类型：应为 "
                           "text、image、voice、video、music、news 或 "
                           "transfer_customer_service\n");
}

// The window's notices are Chinese in every language and are never translated; the step
// that failed after a transport notice is net/'s technical English in both.
TEST_F(SendProcess, WindowNoticesAreTheSameInEveryLanguage) {
    testing::RefusingPort refusing;
    auto failing = LoopbackServer::replying(httpReply("500 Internal Server Error", "boom"));
    struct Case {
        const char* name;
        QStringList args;
        std::string notice;
    };
    const Case cases[] = {
        {"server error", message(failing, {"--content", "hi"}), std::string(notices::kServerError)},
        {"keyword missing", message(failing), std::string(notices::kKeywordMissing)},
        {"refused",
         {"--url", QString("http://127.0.0.1:%1/wx").arg(refusing.port()), "--content", "hi"},
         std::string(notices::kTransportConnectionRefused)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto english = run(c.args, kEnglish.settings);
        const auto chinese = run(c.args, kChinese.settings);
        EXPECT_TRUE(contains(english.err, c.notice)) << english.err;
        EXPECT_EQ(chinese.err, english.err);
        EXPECT_EQ(chinese.exitCode, english.exitCode);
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
            }
        }
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        EXPECT_TRUE(sawMessage) << name.toStdString();
    }
}

} // namespace
} // namespace vantrel::cli::test
