// Calls that arrive together share one transaction: each keeps or loses its own changes,
// no reply leaves before the batch is in the file, and another process writing the same
// file meanwhile loses nothing.

#include "net/http_client.h"
#include "platform/api/api_server.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>

namespace vantrel::platform::api {
namespace {

class ApiBatch : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (std::filesystem::temp_directory_path() /
                 ("vantrel-api-batch-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db"))
                    .string();
        TearDown();
        std::string error;
        auto state = ApiState::open(path_, error);
        ASSERT_TRUE(state) << error;
        ApiSettings settings;
        settings.appId = "wxbatch";
        settings.secret = "batchsecret";
        settings.customMessagesPerInteraction = 1 << 20;
        service_ = std::make_unique<ApiService>(std::move(state), settings);
        service_->notePush("oBatch", "text", "");
        ASSERT_EQ(sqlite3_open(path_.c_str(), &reader_), SQLITE_OK);
    }
    void TearDown() override {
        sqlite3_close(reader_);
        reader_ = nullptr;
        service_.reset();
        for (const auto* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(path_ + suffix);
        }
    }

    std::string token() {
        net::ServerRequest request;
        request.method = "GET";
        request.target = "/cgi-bin/token?grant_type=client_credential&appid=wxbatch"
                         "&secret=batchsecret";
        const auto reply = boost::json::parse(service_->handle(request).body);
        return std::string(reply.at("access_token").as_string());
    }
    static std::string sendBody(const std::string& content) {
        return R"({"touser":"oBatch","msgtype":"text","text":{"content":")" + content + "\"}}";
    }
    // What another connection to the file sees: the logged calls that carry `content`.
    int loggedWith(const std::string& content) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(reader_, "SELECT count(*) FROM calls WHERE request LIKE ?", -1, &s,
                           nullptr);
        const auto pattern = "%\"" + content + "\"%";
        sqlite3_bind_text(s, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
        const int count = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        return count;
    }

    std::string path_;
    std::unique_ptr<ApiService> service_;
    sqlite3* reader_ = nullptr;
};

TEST_F(ApiBatch, RepliesWaitForTheCommitAndAFailingCallTakesBackOnlyItsOwnWrites) {
    // A call whose log line cannot be written fails after its handler counted the message.
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(reader_,
                           "CREATE TRIGGER refuse_boom BEFORE INSERT ON calls "
                           "WHEN NEW.request LIKE '%\"boom\"%' "
                           "BEGIN SELECT RAISE(ABORT, 'boom refused'); END",
                           nullptr, nullptr, &message),
              SQLITE_OK)
        << (message ? message : "");
    const auto target = "/cgi-bin/message/custom/send?access_token=" + token();
    const auto sentBefore = service_->follower("oBatch")->sentSinceInteraction;

    std::deque<std::function<void()>> queued; // the server's queue, run by hand
    const ApiService::Later later = [&](std::function<void()> task) {
        queued.push_back(std::move(task));
    };
    struct Replied {
        std::string body;
        int inFileWhenReplied = -1;
    };
    std::map<std::string, Replied> replies;
    for (const std::string content : {"one", "boom", "three"}) {
        net::ServerRequest request;
        request.method = "POST";
        request.target = target;
        request.headers = {{"Content-Type", "application/json"}};
        request.body = sendBody(content);
        service_->handle(
            request,
            [&, content](net::ServerReply reply) {
                replies[content] = {reply.body, loggedWith(content)};
            },
            later);
    }
    EXPECT_TRUE(replies.empty()) << "a reply left before its batch was committed";
    EXPECT_EQ(loggedWith("one"), 0) << "another connection sees a batch not yet committed";
    ASSERT_FALSE(queued.empty()) << "the batch queued no commit";
    while (!queued.empty()) {
        auto task = std::move(queued.front());
        queued.pop_front();
        task();
    }

    ASSERT_EQ(replies.size(), 3u);
    for (const auto* kept : {"one", "three"}) {
        EXPECT_NE(replies[kept].body.find("\"errcode\":0"), std::string::npos)
            << replies[kept].body;
        EXPECT_EQ(replies[kept].inFileWhenReplied, 1)
            << kept << " replied before it was in the file";
    }
    EXPECT_NE(replies["boom"].body.find("\"errcode\":-1"), std::string::npos)
        << replies["boom"].body;
    EXPECT_EQ(replies["boom"].inFileWhenReplied, 0);
    // Its neighbours' counts stay; its own is taken back.
    EXPECT_EQ(service_->follower("oBatch")->sentSinceInteraction, sentBefore + 2);
}

TEST_F(ApiBatch, AnotherWriterOfTheSharedFileLosesNothingWhileCallsArriveTogether) {
    const auto bearer = token();
    ApiServer server(*service_);
    ASSERT_EQ(server.start({}), ""); // the default threads, as vantrel-api runs
    const auto base = server.baseUrl();

    constexpr int kCallers = 4;
    constexpr int kCallsEach = 150;
    constexpr int kNotes = 60;
    std::mutex answeredLock;
    std::set<std::string> answered;
    std::atomic<int> refusedNotes{0};
    std::vector<std::thread> threads;
    for (int caller = 0; caller < kCallers; ++caller) {
        threads.emplace_back([&, caller] {
            net::HttpClient client;
            client.request().style = net::RequestStyle::Platform;
            client.request().headers = {{"Content-Type", "application/json"}};
            for (int i = 0; i < kCallsEach; ++i) {
                const auto content = "t" + std::to_string(caller) + "c" + std::to_string(i);
                const auto reply =
                    client.post(base + "/cgi-bin/message/custom/send?access_token=" + bearer,
                                sendBody(content));
                if (reply.body.find("\"errcode\":0") != std::string::npos) {
                    std::lock_guard lock(answeredLock);
                    answered.insert(content);
                }
            }
        });
    }
    // vantrel-send's part: its own connection, writing between and during the batches.
    threads.emplace_back([&] {
        for (int i = 0; i < kNotes; ++i) {
            if (!notePushInStateFile(path_, "oOther" + std::to_string(i), "text", "",
                                     1'700'000'000 + i)
                     .empty()) {
                ++refusedNotes;
            }
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    server.stop();

    EXPECT_EQ(refusedNotes, 0);
    EXPECT_EQ(answered.size(), static_cast<std::size_t>(kCallers * kCallsEach));
    for (const auto& content : answered) {
        EXPECT_EQ(loggedWith(content), 1) << content << " got a reply but is not in the file";
    }
    std::string error;
    auto stored = ApiState::open(path_, error);
    ASSERT_TRUE(stored) << error;
    for (int i = 0; i < kNotes; ++i) {
        const auto follower = stored->follower("oOther" + std::to_string(i));
        ASSERT_TRUE(follower) << i;
        EXPECT_EQ(follower->lastInteraction, 1'700'000'000 + i);
    }
}

TEST_F(ApiBatch, PipelinedRequestsAndABodySentAfterItsHeadAreAnsweredInOrderOnceInTheFile) {
    namespace asio = boost::asio;
    namespace http = boost::beast::http;
    const auto bearer = token();
    ApiServer server(*service_);
    ASSERT_EQ(server.start({}), "");
    const auto base = server.baseUrl();
    const auto port = static_cast<std::uint16_t>(std::stoi(base.substr(base.rfind(':') + 1)));
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    const auto head = [&](std::size_t length, const char* extra) {
        return "POST /cgi-bin/message/custom/send?access_token=" + bearer +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extra +
               "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    };
    boost::beast::flat_buffer buffer;
    const auto readReply = [&] {
        http::response<http::string_body> reply;
        http::read(socket, buffer, reply);
        return reply;
    };

    // Three requests in one write: the second is read only once the first is answered.
    std::string three;
    for (const auto* content : {"p1", "p2", "p3"}) {
        three += head(sendBody(content).size(), "") + sendBody(content);
    }
    asio::write(socket, asio::buffer(three));
    for (const auto* content : {"p1", "p2", "p3"}) {
        const auto reply = readReply();
        EXPECT_NE(reply.body().find("\"errcode\":0"), std::string::npos) << reply.body();
        EXPECT_EQ(loggedWith(content), 1) << content << " answered before it was in the file";
    }
    const auto calls = service_->calls();
    ASSERT_GE(calls.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(calls[calls.size() - 3 + i].request.find("p" + std::to_string(i + 1)),
                  std::string::npos);
    }

    // A body that can only come after its head was read: the server's 100 Continue first.
    const auto body = sendBody("late");
    asio::write(socket, asio::buffer(head(body.size(), "Expect: 100-continue\r\n")));
    EXPECT_EQ(readReply().result_int(), 100);
    asio::write(socket, asio::buffer(body));
    const auto reply = readReply();
    EXPECT_NE(reply.body().find("\"errcode\":0"), std::string::npos) << reply.body();
    EXPECT_EQ(loggedWith("late"), 1);
}

} // namespace
} // namespace vantrel::platform::api
