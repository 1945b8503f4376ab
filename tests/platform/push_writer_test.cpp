// A load run's pushes go on the wire byte for byte as a single send's: the writer that
// reuses its buffers and contexts, and the request head written from the run's template,
// against preparePush and prepareRequest, for every push type in every mode.

#include "fixed_values.h"
#include "net/http_address.h"
#include "net/request_head.h"
#include "platform/outgoing_push.h"
#include "platform/push_catalogue.h"
#include "platform/push_writer.h"
#include "platform/signature.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vantrel::platform {
namespace {

constexpr char kToken[] = "pamtest";

// Random bits that differ on every draw, so a writer that drew its values in another
// order than preparePush would send other bytes.
ValueSource countingValues() {
    auto drawn = std::make_shared<std::uint64_t>(0);
    return ValueSource([] { return testing::kFixedMilliseconds; },
                       [drawn] { return ++*drawn * 0x9e3779b97f4a7c15ULL; }, 7);
}

// The bytes a single send puts on the wire for this push.
std::string singleSendBytes(const OutgoingPush& push, const net::RequestSettings& settings) {
    net::CookieJar noCookies;
    const auto prepared = net::prepareRequest(net::HttpMethod::Post, push.address, push.body.size(),
                                              settings, {}, noCookies);
    EXPECT_TRUE(prepared.target) << push.address;
    return prepared.head + push.body;
}

TEST(PushWriter, WritesTheSameBytesAsASingleSendForEveryTypeAndMode) {
    const auto key = parseEncodingAesKey("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG").key.value();
    net::RequestSettings settings;
    settings.style = net::RequestStyle::Platform;
    // Long then short, and one that needs percent-encoding and a CDATA section split: a
    // buffer kept from the last push must not leave a byte of it behind.
    const std::string followers[] = {"oUpF8uMuAJO_M2pxb1Q9zNjWeS6o-and-more-12345", "o7",
                                     "o follower/中&?=~.-_]]>"};
    const char* urls[] = {"http://127.0.0.1:8080/wx", "http://127.0.0.1/wx?a=1",
                          "http://[::1]:9000/wx?", "http://localhost:81"};
    const char* givenBodies[] = {nullptr, "<xml><Content><![CDATA[a ]]> b]]></Content></xml>\n",
                                 "not XML at all"};
    std::size_t compared = 0;
    for (const auto& type : pushCatalogue()) {
        for (const auto mode :
             {EncryptionMode::Plain, EncryptionMode::Compat, EncryptionMode::Safe}) {
            for (const char* given : givenBodies) {
                if (given != nullptr && type.id != "text") {
                    continue; // a written body does not depend on the type
                }
                const char* url = urls[compared % std::size(urls)];
                const PushEncryption encryption{mode, key, "wxb11529c136998cb6"};
                PushDraft draft(type);
                ASSERT_FALSE(draft.set("ToUserName", "gh_account]]>"));
                // Repeated items, each with a value of its own.
                if (findElement(type, "SendPicsInfo/Count") != nullptr) {
                    ASSERT_FALSE(draft.set("SendPicsInfo/Count", "3"));
                }
                const auto givenBody =
                    given == nullptr ? std::nullopt : std::optional<std::string>(given);
                PushWriter writer(draft, givenBody, "gh_written", kToken, encryption);
                auto writerValues = countingValues();
                auto singleValues = countingValues();

                const auto address = appendQuery(url, {});
                const auto parsed = net::parseHttpAddress(address);
                ASSERT_TRUE(parsed.address) << address;
                const net::RequestHeadTemplate head(net::HttpMethod::Post, *parsed.address,
                                                    settings, {});
                std::string query;
                std::string body;
                std::string wire;
                for (const auto& follower : followers) {
                    SCOPED_TRACE(std::string(type.id) + " mode " +
                                 std::to_string(static_cast<int>(mode)) + " given " +
                                 (given ? given : "none") + " to " + url + " from " + follower);
                    ComposedPush composed;
                    if (given != nullptr) {
                        composed = {given, "gh_written", follower, singleValues.nowSeconds()};
                    } else {
                        ASSERT_FALSE(draft.set("FromUserName", follower));
                        composed = draft.compose(singleValues);
                    }
                    const auto single =
                        prepareComposedPush(composed, url, kToken, encryption, singleValues);

                    writer.write(follower, writerValues, query, body);
                    head.write(query, body.size(), wire);
                    EXPECT_EQ(wire + body, singleSendBytes(single, settings));
                    ++compared;
                }
            }
        }
    }
    EXPECT_GE(compared, 3 * 3 * 3); // the loops ran: every mode, every follower
}

} // namespace
} // namespace vantrel::platform
