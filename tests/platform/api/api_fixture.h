#pragma once
// A local API on a loopback port, called through the program's own HTTP client, with a
// clock the test moves.

#include "net/http_client.h"
#include "platform/api/api_server.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace vantrel::platform::api::test {

inline constexpr const char* kAppId = "wx0123456789abcdef";
inline constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";

class LocalApi : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto state = ApiState::open(":memory:", error);
        ASSERT_TRUE(state) << error;
        ApiSettings settings;
        settings.appId = kAppId;
        settings.secret = kSecret;
        service_ = std::make_unique<ApiService>(std::move(state), settings);
        service_->setClock([this] { return nowMs_.load(); });
        server_ = std::make_unique<ApiServer>(*service_);
        ASSERT_EQ(server_->start({}), "");
        base_ = server_->baseUrl();
        client_.request().style = net::RequestStyle::Platform;
    }
    void TearDown() override { server_.reset(); }

    void advance(std::int64_t seconds) { nowMs_ += seconds * 1000; }

    net::HttpOutcome rawPost(const std::string& path, const std::string& body,
                             const std::string& contentType = "application/json") {
        client_.request().headers = {{"Content-Type", contentType}};
        return client_.post(base_ + path, body);
    }
    boost::json::value post(const std::string& path, const std::string& body) {
        return parsed(rawPost(path, body));
    }
    boost::json::value get(const std::string& path) {
        client_.request().headers = {};
        return parsed(client_.get(base_ + path));
    }
    static boost::json::value parsed(const net::HttpOutcome& outcome) {
        boost::system::error_code ec;
        auto value = boost::json::parse(outcome.body, ec);
        EXPECT_FALSE(ec) << outcome.statusLine << ' ' << outcome.reason << ' ' << outcome.body;
        return value;
    }
    static std::int64_t errcode(const boost::json::value& reply) {
        const auto* code = reply.is_object() ? reply.get_object().if_contains("errcode") : nullptr;
        return code ? code->to_number<std::int64_t>() : 0;
    }

    std::string fetchToken() {
        const auto reply = get(std::string("/cgi-bin/token?grant_type=client_credential&appid=") +
                               kAppId + "&secret=" + kSecret);
        return std::string(reply.at("access_token").as_string());
    }
    // `path` with the current token.
    std::string with(const std::string& path) {
        if (token_.empty()) {
            token_ = fetchToken();
        }
        return path + (path.find('?') == std::string::npos ? "?" : "&") + "access_token=" + token_;
    }

    std::atomic<std::int64_t> nowMs_{1'760'000'000'000};
    std::unique_ptr<ApiService> service_;
    std::unique_ptr<ApiServer> server_;
    std::string base_;
    std::string token_;
    net::HttpClient client_;
};

} // namespace vantrel::platform::api::test
