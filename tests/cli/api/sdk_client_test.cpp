// A real server SDK (co-wechat-api, from npm) pointed at vantrel-api: the calls a server
// makes at deploy time and in a conversation, with a push from vantrel-send opening the
// 48-hour window in between.

#include "api_process.h"
#include "platform/api/api_state.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel::cli::api::test {
namespace {

constexpr const char* kFollower = "oFollowerOpenId0000001";

// Runs one phase of sdk_client.js; what it saw, as JSON.
QJsonObject sdkPhase(const std::string& base, const char* phase, int waitMs = 0) {
    QProcess node;
    auto environment = apiEnvironment();
    environment.insert("VANTREL_API_BASE", QString::fromStdString(base));
    environment.insert("VANTREL_APPID", kAppId);
    environment.insert("VANTREL_FOLLOWER", kFollower);
    environment.insert("VANTREL_WAIT_MS", QString::number(waitMs));
    node.setProcessEnvironment(environment);
    node.setWorkingDirectory(VANTREL_SDK_DIR);
    node.start("node", {"sdk_client.js", phase});
    EXPECT_TRUE(node.waitForFinished(60'000));
    const auto output = node.readAllStandardOutput();
    EXPECT_EQ(node.exitCode(), 0) << output.toStdString()
                                  << node.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(output).object();
}

class SdkClient : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("node").isEmpty() ||
            QStandardPaths::findExecutable("npm").isEmpty()) {
            GTEST_SKIP() << "node and npm are not installed: the SDK test needs them "
                            "(scripts/install-deps installs them)";
        }
        if (!QDir(QString(VANTREL_SDK_DIR) + "/node_modules/co-wechat-api").exists()) {
            QProcess npm;
            npm.setWorkingDirectory(VANTREL_SDK_DIR);
            npm.start("npm", {"ci", "--no-audit", "--no-fund"});
            ASSERT_TRUE(npm.waitForFinished(300'000) && npm.exitCode() == 0)
                << "npm ci in " << VANTREL_SDK_DIR
                << " failed: " << npm.readAllStandardError().toStdString();
        }
    }
};

TEST_F(SdkClient, DeploysAMenuUploadsMediaAndAnswersOnceAPushOpenedTheWindow) {
    QTemporaryDir folder;
    const auto state = folder.filePath("api.db");
    QProcess api;
    const auto base =
        startApi(api, {"--state", state, "--follower", kFollower, "--token-lifetime", "3"});
    ASSERT_FALSE(base.empty()) << api.readAllStandardError().toStdString();

    const auto before = sdkPhase(base, "before");
    EXPECT_EQ(before["tokenLength"].toInt(), 136);
    EXPECT_EQ(before["menuKey"].toString(), "V1001_TODAY");
    EXPECT_EQ(before["menuSubUrl"].toString(), "https://example.com/");
    EXPECT_EQ(before["mediaId"].toString().size(), 64);
    EXPECT_EQ(before["closedWindow"].toInt(), 45015);

    // The follower writes; vantrel-send delivers the push and notes it in the shared state.
    // Its token from the environment, never an argument.
    QProcess send;
    auto sendEnvironment = apiEnvironment();
    sendEnvironment.insert("VANTREL_TOKEN", "AAAAA");
    send.setProcessEnvironment(sendEnvironment);
    send.start(VANTREL_SEND_PROGRAM,
               {"--platform", "--url", "http://127.0.0.1:9/wx", "--from", kFollower, "--to",
                "gh_0123456789ab", "--content", "hi", "--no-retry", "--api-state", state});
    ASSERT_TRUE(send.waitForFinished(30'000));

    const auto after = sdkPhase(base, "after", 3500);
    EXPECT_EQ(after["sent"].toInt(), 0);
    EXPECT_EQ(after["massStatus"].toString(), "SEND_SUCCESS");
    EXPECT_EQ(after["afterExpiry"].toInt(), 0);
    EXPECT_TRUE(after["refreshed"].toBool());

    api.terminate();
    ASSERT_TRUE(api.waitForFinished(10'000));
    EXPECT_EQ(api.exitCode(), 0);
    const auto log = api.readAllStandardError().toStdString();
    EXPECT_NE(log.find("/cgi-bin/message/custom/send?access_token=*** -> 42001"), std::string::npos)
        << log;
    EXPECT_EQ(log.find(kSecret), std::string::npos);

    std::string error;
    auto stored = platform::api::ApiState::open(state.toStdString(), error);
    ASSERT_TRUE(stored) << error;
    bool seen = false;
    for (const auto& call : stored->calls(0, 1000)) {
        seen = seen ||
               (call.errcode == 0 && call.request.find("hello from the SDK") != std::string::npos);
    }
    EXPECT_TRUE(seen) << "the custom message is in the call log";
}

} // namespace
} // namespace vantrel::cli::api::test
