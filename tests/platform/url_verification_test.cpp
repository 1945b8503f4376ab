#include "platform/url_verification.h"

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

TEST(UrlVerification, OnlyTheExactEchoPasses) {
    EXPECT_EQ(judgeHandshake("123", "123"), HandshakeVerdict::Echoed);
    EXPECT_EQ(judgeHandshake("123\r\n", "123"), HandshakeVerdict::PaddedEcho);
    EXPECT_EQ(judgeHandshake(" 123", "123"), HandshakeVerdict::PaddedEcho);
    EXPECT_EQ(judgeHandshake("1234", "123"), HandshakeVerdict::NotEchoed);
    EXPECT_EQ(judgeHandshake("", "123"), HandshakeVerdict::NotEchoed);
    EXPECT_EQ(judgeHandshake(" \n", "123"), HandshakeVerdict::NotEchoed);
}

} // namespace
} // namespace vantrel::platform
