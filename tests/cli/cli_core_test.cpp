// Command line, request rendering, latency summary and exit-status mapping.

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/latency.h"
#include "cli/terminal_text.h"

#include <gtest/gtest.h>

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

TEST(TerminalText, ServerControlsBecomeVisible) {
    struct Case {
        std::string text;
        std::string onStderr;
        std::string onTerminal;
    };
    const Case cases[] = {
        {"plain \xE4\xBD\xA0\tok", "plain \xE4\xBD\xA0\tok", "plain \xE4\xBD\xA0\tok"},
        {"\x1b[2K\rfake", "\\x1B[2K\\rfake", "\\x1B[2K\rfake"},
        {"a\r\nb\n", "a\\r\\nb\\n", "a\r\nb\n"},
        {std::string("nul\0bel\a del\x7f", 13), "nul\\x00bel\\x07 del\\x7F",
         "nul\\x00bel\\x07 del\\x7F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(visibleControls(c.text), c.onStderr);
        EXPECT_EQ(terminalSafeReply(c.text), c.onTerminal);
    }
}

} // namespace
} // namespace vantrel::cli
