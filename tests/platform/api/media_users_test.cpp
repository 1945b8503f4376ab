#include "api_fixture.h"

namespace vantrel::platform::api::test {
namespace {

using MediaAndUsers = LocalApi;

std::string form(const std::string& filename, const std::string& data,
                 const std::string& field = "media") {
    return "--XyZ\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" +
           filename + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data +
           "\r\n--XyZ--\r\n";
}
constexpr const char* kFormType = "multipart/form-data; boundary=XyZ";

TEST_F(MediaAndUsers, AnUploadComesBackByItsMediaIdAndServesAnImageReply) {
    const std::string picture =
        std::string("\xFF\xD8\xFF\xE0", 4) + std::string(3000, '\0') + "\r\n--X";
    const auto reply = parsed(
        rawPost(with("/cgi-bin/media/upload?type=image"), form("cat.jpg", picture), kFormType));
    ASSERT_EQ(errcode(reply), 0) << boost::json::serialize(reply);
    EXPECT_EQ(reply.at("type"), "image");
    const std::string id(reply.at("media_id").as_string());

    client_.request().headers = {};
    const auto fetched = client_.get(base_ + with("/cgi-bin/media/get?media_id=" + id));
    EXPECT_EQ(fetched.body, picture);

    service_->notePush("oA", "text", "");
    EXPECT_EQ(
        errcode(post(with("/cgi-bin/message/custom/send"),
                     R"({"touser":"oA","msgtype":"image","image":{"media_id":")" + id + R"("}})")),
        0);
    // Temporary media last three days.
    advance(3 * 24 * 3600 + 1);
    token_.clear();
    EXPECT_EQ(errcode(get(with("/cgi-bin/media/get?media_id=" + id))), 40007);

    const auto thumb =
        parsed(rawPost(with("/cgi-bin/media/upload?type=thumb"), form("t.jpg", "jpeg"), kFormType));
    EXPECT_TRUE(thumb.as_object().contains("thumb_media_id"));
}

TEST_F(MediaAndUsers, BadUploadsGetTheirErrcodes) {
    struct Case {
        std::string name;
        std::string query;
        std::string body;
        std::string contentType;
        int errcode;
    };
    const Case cases[] = {
        {"unknown type", "type=gif", form("a.gif", "x"), kFormType, 40004},
        {"wrong file type", "type=voice", form("a.jpg", "x"), kFormType, 40005},
        {"no extension", "type=image", form("picture", "x"), kFormType, 40005},
        {"thumb over 64 KB", "type=thumb", form("a.jpg", std::string(64 * 1024 + 1, 'x')),
         kFormType, 40006},
        {"voice over 2 MB", "type=voice", form("a.mp3", std::string(2 * 1024 * 1024 + 1, 'x')),
         kFormType, 40006},
        {"empty file", "type=image", form("a.png", ""), kFormType, 44001},
        {"not multipart", "type=image", "{}", "application/json", 41005},
        {"no boundary", "type=image", form("a.png", "x"), "multipart/form-data", 41005},
        {"field not named media", "type=image", form("a.png", "x", "file"), kFormType, 41005},
        {"body ends in a part", "type=image", form("a.png", "x").substr(0, 90), kFormType, 41005},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errcode(parsed(
                      rawPost(with("/cgi-bin/media/upload?" + c.query), c.body, c.contentType))),
                  c.errcode)
            << c.name;
    }
    EXPECT_EQ(errcode(get(with("/cgi-bin/media/get"))), 41006);
    // The log keeps a summary of an upload, not its bytes.
    EXPECT_EQ(service_->calls().back().request.find(std::string(90, 'x')), std::string::npos);
}

TEST_F(MediaAndUsers, FollowersKnownToTheStateAreTheUsers) {
    service_->putFollower({"oB", "Bo", "http://a/b.png", true, 1700000000, std::nullopt, 0});
    service_->notePush("oA", "subscribe", "");
    service_->notePush("oGone", "event", "unsubscribe");

    const auto info = get(with("/cgi-bin/user/info?openid=oB&lang=en"));
    EXPECT_EQ(info.at("subscribe").as_int64(), 1);
    EXPECT_EQ(info.at("nickname"), "Bo");
    EXPECT_EQ(info.at("headimgurl"), "http://a/b.png");
    EXPECT_EQ(info.at("language"), "en");
    EXPECT_EQ(info.at("subscribe_time").as_int64(), 1700000000);
    EXPECT_EQ(get(with("/cgi-bin/user/info?openid=oGone")).at("subscribe").as_int64(), 0);
    EXPECT_EQ(errcode(get(with("/cgi-bin/user/info?openid=oNobody"))), 40003);
    EXPECT_EQ(errcode(get(with("/cgi-bin/user/info"))), 41009);

    const auto list = get(with("/cgi-bin/user/get"));
    EXPECT_EQ(list.at("total").as_int64(), 2);
    EXPECT_EQ(list.at("data").at("openid"), boost::json::parse(R"(["oA","oB"])"));
    EXPECT_EQ(get(with("/cgi-bin/user/get?next_openid=oB")).at("count").as_int64(), 0);

    const auto batch = post(with("/cgi-bin/user/info/batchget"),
                            R"({"user_list":[{"openid":"oA"},{"openid":"oB","lang":"zh_CN"}]})");
    ASSERT_EQ(batch.at("user_info_list").as_array().size(), 2u);
    EXPECT_EQ(batch.at("user_info_list").at(1).at("nickname"), "Bo");
    EXPECT_EQ(errcode(post(with("/cgi-bin/user/info/batchget"), R"({"user_list":[]})")), 40032);
    EXPECT_EQ(errcode(post(with("/cgi-bin/user/info/batchget"),
                           R"({"user_list":[{"openid":"oNobody"}]})")),
              40003);
}

} // namespace
} // namespace vantrel::platform::api::test
