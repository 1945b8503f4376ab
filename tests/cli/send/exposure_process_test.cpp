// What vantrel-send lets out, run as a process: secrets in its arguments, its reports and
// its report files, and what a hostile server's text can do on a terminal or in a check.

#include "tests/cli/send/send_process_fixture.h"

#include <QDir>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vantrel::cli::test {
namespace {

const std::string kSecret = "S3cretTokenNobodySees";

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode;
}

class ExposureProcess : public SendProcess {
protected:
    std::string write(const QString& name, const std::string& text) {
        const auto path = folder_.filePath(name).toStdString();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // A failing window-traffic scenario: the reply never says what the step expects.
    std::string failingWindowScenario(const LoopbackServer& server) {
        return write("window.yaml", "server: " + server.url("/wx") +
                                        "\nfollower: oFollower\naccount: gh_account\n"
                                        "traffic: window\nsteps:\n"
                                        "  - name: cookie\n    fields: {content: a}\n"
                                        "  - name: answer\n    fields: {content: b}\n"
                                        "    expect: {content: never}\n");
    }
};

// Read by every local user while the program runs: the server reads it mid-request.
TEST_F(ExposureProcess, SecretsGivenOutsideTheArgumentsStayOutOfThem) {
    const auto tokenFile = write("token", kSecret + "\n");
    struct Case {
        const char* name;
        QStringList arguments;
        QStringList environment;
        mode_t fileMode;
        bool warned;
    };
    const Case cases[] = {
        {"environment variable",
         {},
         {"VANTREL_TOKEN=" + QString::fromStdString(kSecret)},
         0600,
         false},
        {"private file", {"--token-file", QString::fromStdString(tokenFile)}, {}, 0600, false},
        {"file others can read",
         {"--token-file", QString::fromStdString(tokenFile)},
         {"VANTREL_TOKEN=wrong"},
         0644,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chmod(tokenFile.c_str(), c.fileMode), 0);
        std::atomic<qint64> pid{0};
        std::string arguments;
        LoopbackServer server([&pid, &arguments](LoopbackConnection& connection) {
            connection.readRequest();
            while (pid.load() == 0) {
                std::this_thread::yield();
            }
            arguments = readBytes("/proc/" + std::to_string(pid.load()) + "/cmdline");
            connection.send(httpReply("200 OK", "ok"));
        });
        QProcess process;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.remove("VANTREL_TOKEN");
        environment.insert("LC_ALL", "C.UTF-8");
        for (const auto& setting : c.environment) {
            environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
        }
        process.setProcessEnvironment(environment);
        process.start(binary_,
                      QStringList{"--url", QString::fromStdString(server.url("/wx")), "--from",
                                  "oFollower", "--to", "gh_account", "--content", "hi"} +
                          c.arguments);
        ASSERT_TRUE(process.waitForStarted());
        pid = process.processId();
        ASSERT_TRUE(process.waitForFinished(60'000));
        const std::string err = process.readAllStandardError().toStdString();
        EXPECT_EQ(process.exitCode(), 0) << err;
        ASSERT_EQ(server.requests().size(), 1u);
        // The window's traffic carries the token in its query: the secret was used...
        EXPECT_TRUE(requestLine(server.requests()[0]).starts_with("POST /wx?token=" + kSecret))
            << server.requests()[0];
        // ... and was never an argument.
        EXPECT_NE(arguments.find("oFollower"), std::string::npos) << arguments;
        EXPECT_EQ(arguments.find(kSecret), std::string::npos) << arguments;
        EXPECT_EQ(err.find("--token-file: other users can read") != std::string::npos, c.warned)
            << err;
    }

    const auto refused = run({"--token", "a", "--token-file", QString::fromStdString(tokenFile)});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("--token and --token-file cannot be combined"), std::string::npos)
        << refused.err;
    const auto missing = run({"--token-file", folder_.filePath("none"), "--content", "hi"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("--token-file: cannot read"), std::string::npos) << missing.err;
}

// A failed step prints its request and writes it into the JUnit file, which CI keeps.
TEST_F(ExposureProcess, RecordedRequestsLeaveTheTokenAndCookiesOut) {
    LoopbackServer server([](LoopbackConnection& connection) {
        connection.readRequest();
        connection.send("HTTP/1.1 200 OK\r\nSet-Cookie: sid=CookieSecret7; Path=/\r\n"
                        "Content-Length: 7\r\nConnection: close\r\n\r\nsuccess");
    });
    const auto junit = folder_.filePath("results.xml").toStdString();
    const mode_t previousMask = ::umask(0); // the child takes it: no mode may come from it
    const auto result = run({"--scenario", QString::fromStdString(failingWindowScenario(server)),
                             "--junit", QString::fromStdString(junit)},
                            {"LC_ALL=C.UTF-8", "VANTREL_TOKEN=" + QString::fromStdString(kSecret)});
    ::umask(previousMask);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    ASSERT_EQ(server.requests().size(), 2u);
    ASSERT_NE(server.requests()[1].find("Cookie: sid=CookieSecret7"), std::string::npos);
    ASSERT_NE(server.requests()[1].find("token=" + kSecret), std::string::npos);

    const auto written = readBytes(junit);
    for (const auto* text : {&result.out, &written}) {
        EXPECT_NE(text->find("POST /wx?token=*** HTTP/1.0"), std::string::npos) << *text;
        EXPECT_NE(text->find("Cookie: ***"), std::string::npos) << *text;
        EXPECT_EQ(text->find(kSecret), std::string::npos) << *text;
        EXPECT_EQ(text->find("CookieSecret7"), std::string::npos) << *text;
    }
    EXPECT_EQ(modeOf(junit) & 07777, 0644u);
}

// A shared folder such as /tmp: anyone may plant a link under the name a CI job will use.
TEST_F(ExposureProcess, ReportFilesReplaceLinksAndRefuseThemInSharedFolders) {
    auto server = LoopbackServer([](LoopbackConnection& connection) {
        connection.readRequest();
        connection.send(httpReply("200 OK", "success"));
    });
    const auto scenario = write("ok.yaml", "server: " + server.url("/wx") +
                                               "\ntoken: t\nfollower: o\naccount: g\n"
                                               "steps:\n  - name: one\n");
    struct Case {
        const char* name;
        QStringList arguments; // the report file's option comes last
        int exitCode;          // with the report written
    };
    const Case cases[] = {
        {"--junit", {"--scenario", QString::fromStdString(scenario), "--junit"}, 0},
        {"--json",
         {"--load", "--url", QString::fromStdString(server.url("/wx")), "--token", "t", "--from",
          "o", "--to", "g", "--rate", "20", "--duration", "0.1", "--json"},
         0},
        {"--report",
         {"--load", "--url", QString::fromStdString(server.url("/wx")), "--token", "t", "--from",
          "o", "--to", "g", "--rate", "20", "--duration", "0.1", "--report"},
         0},
    };
    for (const auto& c : cases) {
        for (const bool sticky : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (sticky ? " sticky" : " private"));
            const QString shared = folder_.filePath(
                QStringLiteral("shared-%1-%2").arg(QString::fromLatin1(c.name).mid(2)).arg(sticky));
            ASSERT_TRUE(QDir().mkpath(shared));
            ASSERT_EQ(::chmod(shared.toLocal8Bit().constData(), sticky ? 01777 : 0755), 0);
            const auto target = write("victim-" + QString::number(sticky) + c.name, "mine\n");
            const auto link = (shared + "/report").toStdString();
            ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

            const auto result = run(c.arguments + QStringList{QString::fromStdString(link)});
            EXPECT_EQ(readBytes(target), "mine\n");
            if (sticky) {
                EXPECT_EQ(result.exitCode, 2) << result.err;
                EXPECT_NE(result.err.find("is a symbolic link in a folder others can write to"),
                          std::string::npos)
                    << result.err;
                EXPECT_TRUE(S_ISLNK(modeOf(link)));
            } else {
                EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
                EXPECT_TRUE(S_ISREG(modeOf(link)));
                const std::string name = c.name;
                const char* opening = name == "--json"     ? "{"
                                      : name == "--report" ? "<!DOCTYPE html>"
                                                           : "<testsuites";
                EXPECT_NE(readBytes(link).find(opening), std::string::npos);
                EXPECT_EQ(modeOf(link) & 0133, 0u); // 0644 at most
            }
        }
    }
}

// On a terminal: `script` gives the program one, as a developer's shell does.
TEST_F(ExposureProcess, ServerControlsArriveEscapedOnATerminal) {
    if (::access("/usr/bin/script", X_OK) != 0) {
        GTEST_SKIP() << "script (util-linux) is not installed";
    }
    // CSI as one character clears the screen; a bare CR then overwrites the line.
    auto server =
        LoopbackServer::replying(httpReply("200 OK", "\xC2\x9B"
                                                     "2Jgone\rvantrel-send: fine\r\nnext\n"));
    const auto command = QStringLiteral("%1 --url %2 --token t --from o --to g --content hi")
                             .arg(binary_, QString::fromStdString(server.url("/wx")));
    QProcess script;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C.UTF-8");
    script.setProcessEnvironment(environment);
    script.start("/usr/bin/script", {"-qec", command, "/dev/null"});
    ASSERT_TRUE(script.waitForFinished(60'000));
    const std::string shown = script.readAllStandardOutput().toStdString();
    EXPECT_NE(shown.find("\\u009B2Jgone\\rvantrel-send: fine"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\xC2\x9B"), std::string::npos) << shown;
    // The terminal turns each LF into CR LF: a CR left over after those came from the server.
    std::string lines = shown;
    for (int pass = 0; pass < 2; ++pass) {
        for (auto at = lines.find("\r\n"); at != std::string::npos; at = lines.find("\r\n", at)) {
            lines.erase(at, 1);
        }
    }
    EXPECT_EQ(lines.find('\r'), std::string::npos) << shown;
}

} // namespace
} // namespace vantrel::cli::test
