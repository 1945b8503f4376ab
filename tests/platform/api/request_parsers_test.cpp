#include "platform/api/multipart.h"
#include "platform/api/query_string.h"

#include <gtest/gtest.h>

namespace vantrel::platform::api {
namespace {

TEST(QueryString, DecodesPercentAndPlusAndKeepsTheFirstOfARepeat) {
    const auto target = parseTarget("/cgi-bin/a%20b?x=1&x=2&y=%E4%BD%A0+%2B&&z&bad=%G1%4");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->path, "/cgi-bin/a b");
    EXPECT_EQ(target->query.at("x"), "1");
    EXPECT_EQ(target->query.at("y"), "你 +");
    EXPECT_EQ(target->query.at("z"), "");
    EXPECT_EQ(target->query.at("bad"), "%G1%4");
    EXPECT_FALSE(parseTarget("http://host/x"));
    std::string many = "/p?";
    for (std::size_t i = 0; i <= kMaxQueryPairs; ++i) {
        many += "a" + std::to_string(i) + "=1&";
    }
    EXPECT_FALSE(parseTarget(many));
}

TEST(Multipart, BoundaryComesFromTheContentType) {
    EXPECT_EQ(formBoundary("multipart/form-data; boundary=abc"), "abc");
    EXPECT_EQ(formBoundary("Multipart/Form-Data; charset=x; boundary=\"a b;c\""), "a b;c");
    EXPECT_FALSE(formBoundary("multipart/mixed; boundary=abc"));
    EXPECT_FALSE(formBoundary("multipart/form-data"));
    EXPECT_FALSE(formBoundary("multipart/form-data; boundary=" + std::string(71, 'b')));
}

TEST(Multipart, PartsOfAWholeBodyAndWhyABrokenOneFails) {
    const std::string body =
        "preamble\r\n--B\r\n"
        "Content-Disposition: form-data; name=\"media\"; filename=\"a.png\"\r\n"
        "Content-Type: image/png\r\n\r\n"
        "PNG\r\n--B-not-the-end\r\n"
        "--B\r\nContent-Disposition: form-data; name=\"description\"\r\n\r\n"
        "{}\r\n--B--\r\nepilogue";
    const auto form = parseForm(body, "B");
    ASSERT_EQ(form.error, "");
    ASSERT_EQ(form.parts.size(), 2u);
    EXPECT_EQ(form.parts[0].filename, "a.png");
    EXPECT_EQ(form.parts[0].contentType, "image/png");
    EXPECT_EQ(form.parts[0].data, "PNG\r\n--B-not-the-end");
    EXPECT_EQ(form.parts[1].name, "description");
    EXPECT_EQ(form.parts[1].data, "{}");

    struct Case {
        std::string body;
        std::string error;
    };
    const Case cases[] = {
        {"no delimiter at all", "no boundary line"},
        {"--Bxx\r\n", "boundary line not ended by CRLF"},
        {"--B\r\nContent-Disposition: form-data; name=\"m\"\r\n\r\ndata",
         "body ends inside a part"},
        {"--B\r\nContent-Type: a\r\n\r\nx\r\n--B--", "part without Content-Disposition"},
        {"--B\r\nContent-Disposition: attachment; name=\"m\"\r\n\r\nx\r\n--B--",
         "part disposition is not form-data"},
        {"--B\r\nContent-Disposition: form-data; name=\"m\r\n\r\nx\r\n--B--",
         "part without a name"},
        {"--B\r\nbroken header\r\n\r\nx\r\n--B--", "part header without a colon"},
        {"--B\r\nX: " + std::string(kMaxPartHeadBytes, 'h') + "\r\n\r\nx\r\n--B--",
         "part head not ended within 4096 bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseForm(c.body, "B").error, c.error) << c.body.substr(0, 60);
    }
    std::string manyParts;
    for (std::size_t i = 0; i <= kMaxFormParts; ++i) {
        manyParts += "--B\r\nContent-Disposition: form-data; name=\"p\"\r\n\r\nx\r\n";
    }
    EXPECT_EQ(parseForm(manyParts + "--B--", "B").error, "more than 16 parts");
}

} // namespace
} // namespace vantrel::platform::api
