// Command line, request rendering, latency summary and exit-status mapping.

#include "cli/common/command_line.h"
#include "cli/common/exit_status.h"
#include "cli/common/latency.h"
#include "cli/common/recorded_request.h"
#include "cli/common/terminal_text.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantrel::cli {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

ParsedCommandLine parse(QStringList args, const settings::StoredFields& stored = {}) {
    args.prepend("vantrel-send");
    return parseCommandLine(args, stored);
}

TEST(CommandLine, ValuesGivenWinOverConfigIni) {
    settings::StoredFields stored;
    stored.url = "http://127.0.0.1:1/stored";
    stored.token = "storedToken";
    stored.fromUserName = "oStored";
    stored.toUserName = "gh_stored";
    stored.msg = "stored keyword";

    const auto fromStore = parse({}, stored);
    ASSERT_EQ(fromStore.action, ParsedCommandLine::Action::Run);
    EXPECT_EQ(fromStore.plan.url, stored.url);
    EXPECT_EQ(fromStore.plan.token, stored.token);
    EXPECT_EQ(fromStore.plan.fromUserName, stored.fromUserName);
    EXPECT_EQ(fromStore.plan.toUserName, stored.toUserName);
    EXPECT_EQ(fromStore.plan.messageType, 1);
    EXPECT_EQ(fromStore.plan.content, "");

    const auto given = parse({"--url", "http://127.0.0.1:2/given", "--token", "", "--from",
                              "oGiven", "--to", "gh_given"},
                             stored);
    ASSERT_EQ(given.action, ParsedCommandLine::Action::Run);
    EXPECT_EQ(given.plan.url, "http://127.0.0.1:2/given");
    EXPECT_EQ(given.plan.token, ""); // an empty value given still wins
    EXPECT_EQ(given.plan.fromUserName, "oGiven");
    EXPECT_EQ(given.plan.toUserName, "gh_given");
}

// The variables stand in for --token and --aes-key: over config.ini and a scenario file,
// under the options themselves; an empty one (a CI secret that is not set) counts as none.
TEST(CommandLine, SecretsFromTheEnvironmentUnlessGiven) {
    settings::StoredFields stored;
    stored.token = "storedToken";
    ::setenv("VANTREL_TOKEN", "envToken", 1);
    ::setenv("VANTREL_AES_KEY", "envKey", 1);
    const auto fromEnvironment =
        parse({"--platform", "--encrypt", "safe", "--appid", "wx1"}, stored);
    ASSERT_EQ(fromEnvironment.action, ParsedCommandLine::Action::Run) << fromEnvironment.error;
    EXPECT_EQ(fromEnvironment.plan.token, "envToken");
    EXPECT_EQ(fromEnvironment.plan.platform.aesKey, "envKey");
    const auto scenario = parse({"--scenario", "s.yaml"});
    EXPECT_EQ(scenario.plan.token, "envToken");
    EXPECT_EQ(scenario.plan.platform.aesKey, "envKey");
    const auto given = parse({"--token", "argToken", "--aes-key", "argKey"}, stored);
    EXPECT_EQ(given.plan.token, "argToken");
    EXPECT_EQ(given.plan.platform.aesKey, "argKey");
    ::setenv("VANTREL_TOKEN", "", 1);
    ::unsetenv("VANTREL_AES_KEY");
    EXPECT_EQ(parse({}, stored).plan.token, "storedToken");
    EXPECT_EQ(parse({"--scenario", "s.yaml"}).plan.token, "");
    ::unsetenv("VANTREL_TOKEN");
}

TEST(CommandLine, MessageOptions) {
    const auto parsed = parse({"--type", "location", "--x", "23.1", "-y", "113.3", "--sign",
                               "--retry", "3", "--check", "--show-request"});
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Run) << parsed.error;
    EXPECT_EQ(parsed.plan.messageType, 6);
    EXPECT_EQ(parsed.plan.locationX, "23.1");
    EXPECT_EQ(parsed.plan.locationY, "113.3");
    EXPECT_TRUE(parsed.plan.sign && parsed.plan.check && parsed.plan.showRequest);
    EXPECT_EQ(parsed.plan.sends, 3);
    EXPECT_TRUE(parsed.plan.sameMessageEachTime);
    EXPECT_TRUE(parsed.plan.reportLatency);

    const auto repeat = parse({"--repeat", "2", "--type", "click", "--content", "V1001"});
    ASSERT_EQ(repeat.action, ParsedCommandLine::Action::Run);
    EXPECT_EQ(repeat.plan.messageType, 2);
    EXPECT_EQ(repeat.plan.content, "V1001");
    EXPECT_EQ(repeat.plan.sends, 2);
    EXPECT_FALSE(repeat.plan.sameMessageEachTime);

    const char* names[] = {"text", "click", "subscribe", "unsubscribe", "image", "location"};
    for (int type = 1; type <= 6; ++type) {
        EXPECT_EQ(messageTypeNamed(names[type - 1]), type);
    }
}

// The file says what to send; config.ini's values would silently point it elsewhere.
TEST(CommandLine, ScenarioTakesOnlyWhereAndToWhom) {
    settings::StoredFields stored;
    stored.url = "http://127.0.0.1:1/stored";
    stored.token = "storedToken";
    const auto parsed = parse({"--scenario", "a.yaml", "--scenario", "b.yaml", "--junit", "j.xml",
                               "--from", "oGiven", "--insecure"},
                              stored);
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Run) << parsed.error;
    EXPECT_EQ(parsed.plan.scenarioFiles, (std::vector<std::string>{"a.yaml", "b.yaml"}));
    EXPECT_EQ(parsed.plan.junitFile, "j.xml");
    EXPECT_EQ(parsed.plan.url, "");
    EXPECT_EQ(parsed.plan.token, "");
    EXPECT_EQ(parsed.plan.fromUserName, "oGiven");
    EXPECT_TRUE(parsed.plan.insecure);
}

TEST(CommandLine, BadUsageIsRefused) {
    const QStringList cases[] = {
        {"--type", "voice"},
        {"--repeat", "0"},
        {"--retry", "x"},
        {"--repeat", "2", "--retry", "2"},
        {"--verify", "--check"},
        {"--verify", "--repeat", "2"},
        {"--no-such-option"},
        {"stray"},
        {"--url"},
        {"--junit", "out.xml"},
        {"--scenario", "s.yaml", "--platform"},
        {"--scenario", "s.yaml", "--content", "hi"},
        {"--scenario", "s.yaml", "--timeout", "3"},
    };
    for (const auto& args : cases) {
        const auto parsed = parse(args);
        EXPECT_EQ(parsed.action, ParsedCommandLine::Action::UsageError)
            << args.join(' ').toStdString();
        EXPECT_FALSE(parsed.error.empty());
    }
}

TEST(Latency, SummaryAndDeadline) {
    const auto even = summarizeLatencies(
        {microseconds(3000), microseconds(1000), milliseconds(5001), microseconds(2000)});
    EXPECT_EQ(even.min, microseconds(1000));
    EXPECT_EQ(even.median, microseconds(2500));
    EXPECT_EQ(even.max, milliseconds(5001));
    EXPECT_EQ(even.overDeadline, 1);

    const auto three = summarizeLatencies({milliseconds(9), milliseconds(1), milliseconds(5000)});
    EXPECT_EQ(three.median, milliseconds(9));
    EXPECT_EQ(three.overDeadline, 0); // exactly on the deadline is still in time
}

TEST(ExitStatus, MapsOutcomesAndFindings) {
    struct Case {
        net::OutcomeKind kind;
        bool findings;
        ExitStatus expected;
    };
    const Case cases[] = {
        {net::OutcomeKind::Reply, false, ExitStatus::Replied},
        {net::OutcomeKind::Reply, true, ExitStatus::ServerErrorOrFindings},
        {net::OutcomeKind::ProtocolFailure, false, ExitStatus::ServerErrorOrFindings},
        {net::OutcomeKind::OtherFailure, false, ExitStatus::NotSent},
    };
    for (const auto& c : cases) {
        net::HttpOutcome outcome;
        outcome.kind = c.kind;
        outcome.statusLine = "HTTP/1.1 200 OK";
        EXPECT_EQ(exitStatusFor(outcome, c.findings), c.expected);
    }
    // A code of other than three digits is never a pass, whatever number was read from it.
    for (const auto* line : {"HTTP/1.1 0200 OK", "HTTP/1.1 000000200 OK", "HTTP/1.1 20 OK"}) {
        net::HttpOutcome outcome;
        outcome.kind = net::OutcomeKind::Reply;
        outcome.statusLine = line;
        EXPECT_EQ(exitStatusFor(outcome, false), ExitStatus::ServerErrorOrFindings) << line;
    }
    EXPECT_EQ(worse(ExitStatus::NotSent, ExitStatus::Replied), ExitStatus::NotSent);
    EXPECT_EQ(worse(ExitStatus::Replied, ExitStatus::ServerErrorOrFindings),
              ExitStatus::ServerErrorOrFindings);
    // An inconclusive probe is no pass, but a finding or a failed send outranks it.
    EXPECT_EQ(worse(ExitStatus::Replied, ExitStatus::Inconclusive), ExitStatus::Inconclusive);
    EXPECT_EQ(worse(ExitStatus::Inconclusive, ExitStatus::ServerErrorOrFindings),
              ExitStatus::ServerErrorOrFindings);
    EXPECT_EQ(worse(ExitStatus::NotSent, ExitStatus::Inconclusive), ExitStatus::NotSent);
}

TEST(RecordedRequest, TheTokenAndCookiesAreBlanked) {
    struct Case {
        std::string sent;
        std::string kept;
    };
    const Case cases[] = {
        {"POST /wx?token=S3cret HTTP/1.0\r\nHost: h\r\n\r\n<xml/>",
         "POST /wx?token=*** HTTP/1.0\r\nHost: h\r\n\r\n<xml/>"},
        // Only the parameter named token, wherever it is; a body that says token= stays.
        {"POST /wx?a=1&TOKEN=x&mytoken=y&token=&b HTTP/1.1\r\n\r\ntoken=z",
         "POST /wx?a=1&TOKEN=***&mytoken=y&token=***&b HTTP/1.1\r\n\r\ntoken=z"},
        {"GET /wx?signature=s&timestamp=1 HTTP/1.1\r\ncookie: sid=7; k=v\r\nX-Cookie: c\r\n\r\n",
         "GET /wx?signature=s&timestamp=1 HTTP/1.1\r\ncookie: ***\r\nX-Cookie: c\r\n\r\n"},
        // A request cut short still loses its secrets.
        {"POST /wx?token=S3cret HTTP/1.0\r\nCookie: sid=7",
         "POST /wx?token=*** HTTP/1.0\r\nCookie: ***"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withSecretsBlanked(c.sent), c.kept);
    }
}

TEST(TerminalText, ServerControlsBecomeVisible) {
    using enum TerminalBytes;
    struct Case {
        std::string text;
        TerminalBytes bytes;
        std::string onStderr;
        std::string onTerminal;
    };
    const Case cases[] = {
        {"plain \xE4\xBD\xA0\tok", Utf8, "plain \xE4\xBD\xA0\tok", "plain \xE4\xBD\xA0\tok"},
        {"\x1b[2K\rfake", Utf8, "\\x1B[2K\\rfake", "\\x1B[2K\\rfake"},
        {"a\r\nb\n", Utf8, "a\\r\\nb\\n", "a\r\nb\n"},
        {std::string("nul\0bel\a del\x7f", 13), Utf8, "nul\\x00bel\\x07 del\\x7F",
         "nul\\x00bel\\x07 del\\x7F"},
        // A bare CR returns to the line's start and overwrites it; one at the very end too.
        {"ok\rFAIL\r", Utf8, "ok\\rFAIL\\r", "ok\\rFAIL\\r"},
        // C1 controls as code points: U+009B is CSI in one character, U+0085 a line break.
        {"\xC2\x9B"
         "2Kx\xC2\x85y \xC2\xA0",
         Utf8, "\\u009B2Kx\\u0085y \xC2\xA0", "\\u009B2Kx\\u0085y \xC2\xA0"},
        // A lone byte of no character, and a sequence cut short.
        {"\x9B"
         "2K \xE4\xBD",
         Utf8,
         "\\x9B"
         "2K \xE4\xBD",
         "\\x9B"
         "2K \xE4\xBD"},
        // One byte a character: every byte 0x80..0x9F, inside UTF-8 text too.
        {"\x9B"
         "2K \xE7\x9A\x84 \xC2\xA0",
         SingleByte,
         "\\x9B"
         "2K \xE7\\x9A\\x84 \xC2\xA0",
         "\\x9B"
         "2K \xE7\\x9A\\x84 \xC2\xA0"},
        // A console's code page decodes those bytes as text (GBK's lead bytes among them).
        {"\x9B\xA0\r\n\x1b", WindowsCodePage, "\x9B\xA0\\r\\n\\x1B", "\x9B\xA0\r\n\\x1B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(visibleControls(c.text, c.bytes), c.onStderr);
        EXPECT_EQ(terminalSafeReply(c.text, c.bytes), c.onTerminal);
    }
}

} // namespace
} // namespace vantrel::cli
