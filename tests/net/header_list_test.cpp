// Editing a request's own headers the way a person writes them on a command line.

#include "net/header_list.h"

#include <gtest/gtest.h>

namespace {

using vantrel::net::HeaderField;
using vantrel::net::HeaderList;

const HeaderList kStart{{"Content-Type", "text/xml"}, {"Connection", "keep-alive"}};

TEST(HeaderList, AddsReplacesInPlaceAndRemoves) {
    struct Case {
        std::vector<std::string> edits;
        std::vector<HeaderField> expected;
    };
    const Case cases[] = {
        {{"User-Agent: Mozilla/4.0"},
         {{"Content-Type", "text/xml"},
          {"Connection", "keep-alive"},
          {"User-Agent", "Mozilla/4.0"}}},
        // Case does not matter for the match; the name is taken as written.
        {{"content-type:  application/xml; charset=utf-8 "},
         {{"content-type", "application/xml; charset=utf-8"}, {"Connection", "keep-alive"}}},
        {{"CONNECTION:"}, {{"Content-Type", "text/xml"}}},
        {{"Connection: \t "}, {{"Content-Type", "text/xml"}}},
        {{"Absent:"}, {{"Content-Type", "text/xml"}, {"Connection", "keep-alive"}}},
        {{"X-A: 1", "X-B: 2", "x-a: 3", "Content-Type:"},
         {{"Connection", "keep-alive"}, {"x-a", "3"}, {"X-B", "2"}}},
        {{"Pragma:no-cache"},
         {{"Content-Type", "text/xml"}, {"Connection", "keep-alive"}, {"Pragma", "no-cache"}}},
        {{"X-Url: http://a:8080/b"},
         {{"Content-Type", "text/xml"},
          {"Connection", "keep-alive"},
          {"X-Url", "http://a:8080/b"}}},
    };
    for (const auto& [edits, expected] : cases) {
        SCOPED_TRACE(edits.front());
        HeaderList list = kStart;
        for (const auto& edit : edits) {
            EXPECT_EQ(list.edit(edit), std::nullopt);
        }
        EXPECT_EQ(list.fields(), expected);
    }
}

TEST(HeaderList, RefusesWhatIsNoHeaderOrBelongsToTheClientAndChangesNothing) {
    const std::pair<std::string, std::string> cases[] = {
        {"User-Agent Mozilla", "no ':'"},
        {": value", "is not a header name"},
        {"Bad Name: v", "is not a header name"},
        {"X-A: 1\r\nInjected: 1", "line break"},
        {"X-A: 1\n", "line break"},
        {"Host: example.com", "set by the client"},
        {"content-length: 5", "set by the client"},
        {"Content-Length:", "set by the client"},
    };
    for (const auto& [edit, why] : cases) {
        SCOPED_TRACE(edit);
        HeaderList list = kStart;
        const auto refusal = list.edit(edit);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->rfind("header '", 0), 0u) << *refusal;
        EXPECT_NE(refusal->find(why), std::string::npos) << *refusal;
        EXPECT_EQ(list, kStart);
    }
}

} // namespace
