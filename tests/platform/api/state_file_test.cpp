#include "platform/api/api_service.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace vantrel::platform::api {
namespace {

class StateFile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("vantrel-api-state-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
        std::filesystem::remove(path_);
    }
    void TearDown() override {
        for (const auto* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(path_.string() + suffix);
        }
    }
    std::filesystem::path path_;
};

TEST_F(StateFile, APushNotedByAnotherProcessOpensTheWindowOfARunningService) {
    std::string error;
    auto state = ApiState::open(path_.string(), error);
    ASSERT_TRUE(state) << error;
    ApiSettings settings;
    settings.appId = "wx1";
    settings.secret = "s";
    ApiService service(std::move(state), settings);
    // vantrel-send's part, through its own connection while the service holds the file.
    EXPECT_EQ(notePushInStateFile(path_.string(), "oShared", "text", "", service.nowMs() / 1000),
              "");
    const auto follower = service.follower("oShared");
    ASSERT_TRUE(follower);
    EXPECT_TRUE(follower->lastInteraction);
    EXPECT_EQ(notePushInStateFile(path_.string(), "oShared", "event", "unsubscribe", 0), "");
    EXPECT_FALSE(service.follower("oShared")->subscribed);
}

TEST_F(StateFile, ComposedPushIsReadForItsFollowerAndKind) {
    ComposedPush push{"<xml><ToUserName><![CDATA[gh]]></ToUserName><FromUserName><![CDATA[oX]]>"
                      "</FromUserName><CreateTime>1700000000</CreateTime><MsgType><![CDATA[event]]>"
                      "</MsgType><Event><![CDATA[CLICK]]></Event></xml>",
                      "gh", "oX", 1700000000};
    ASSERT_EQ(notePushInStateFile(path_.string(), push), "");
    std::string error;
    auto state = ApiState::open(path_.string(), error);
    ASSERT_TRUE(state) << error;
    EXPECT_EQ(state->follower("oX")->lastInteraction, 1700000000);
}

TEST_F(StateFile, AFileOfAnotherShapeIsRefusedNotGuessedAt) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.string().c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::string error;
    EXPECT_FALSE(ApiState::open(path_.string(), error));
    EXPECT_NE(error.find("another version"), std::string::npos) << error;

    std::filesystem::remove(path_);
    { std::ofstream(path_) << "not a database, just text that is long enough to be read"; }
    EXPECT_FALSE(ApiState::open(path_.string(), error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace vantrel::platform::api
