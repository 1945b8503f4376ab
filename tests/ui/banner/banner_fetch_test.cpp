#include "ui/banner/banner_picture.h"

#include "loopback_server.h"
#include "test_jpegs.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

using testing::LoopbackServer;

std::string reply(const std::string& statusLine, const std::string& body) {
    return statusLine +
           "\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

const std::string kPath = "/images/tiaoshiguanggao.jpg";

TEST(BannerFetch, GetsTheAddressAndDecodesTheReply) {
    LoopbackServer server =
        LoopbackServer::replying(reply("HTTP/1.1 200 OK", testing::quadrantJpeg(500, 270)));
    net::HttpClient client;

    const std::optional<QImage> picture = fetchBannerPicture(client, server.url(kPath));

    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->size(), kBannerPanelSize); // brought down to the panel it fills
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].rfind("GET " + kPath + " HTTP/1.1\r\n", 0), 0u)
        << server.requests()[0];
}

TEST(BannerFetch, GivesNothingWithoutAGoodReplyHoldingAJpeg) {
    const std::string jpeg = testing::quadrantJpeg(64, 32);
    std::string overLimit = jpeg;
    overLimit.resize(kBannerMaxBodyBytes + 1, '\0');
    const struct {
        const char* name;
        std::string raw;
    } cases[] = {
        // The body would decode: only the status refuses it.
        {"404 carrying a JPEG", reply("HTTP/1.1 404 Not Found", jpeg)},
        {"200 carrying HTML", reply("HTTP/1.1 200 OK", "<html>banner moved</html>")},
        {"200 with an empty body", reply("HTTP/1.1 200 OK", "")},
        {"200 with a truncated JPEG", reply("HTTP/1.1 200 OK", jpeg.substr(0, jpeg.size() / 2))},
        {"200 with a body over the limit", reply("HTTP/1.1 200 OK", overLimit)},
    };
    for (const auto& c : cases) {
        LoopbackServer server = LoopbackServer::replying(c.raw);
        net::HttpClient client;
        EXPECT_FALSE(fetchBannerPicture(client, server.url(kPath)).has_value()) << c.name;
    }
}

TEST(BannerFetch, GivesNothingWhenNothingListens) {
    const testing::RefusingPort port;
    net::HttpClient client;
    const std::string address = "http://127.0.0.1:" + std::to_string(port.port()) + kPath;
    EXPECT_FALSE(fetchBannerPicture(client, address).has_value());
}

} // namespace
} // namespace vantrel
