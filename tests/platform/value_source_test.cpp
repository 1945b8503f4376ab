#include "fixed_values.h"
#include "platform/value_source.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>

namespace vantrel::platform {
namespace {

using testing::fixedValues;
using testing::kFixedMilliseconds;

constexpr int kDraws = 100'000;

void expectUniqueAndSigned(ValueSource& values) {
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(kDraws);
    std::uint64_t previous = 0;
    for (int i = 0; i < kDraws; ++i) {
        const auto id = values.msgId();
        ASSERT_TRUE(seen.insert(id).second) << "draw " << i << " repeats " << id;
        ASSERT_LT(id, std::uint64_t{1} << 63) << "a signed 64-bit reader would see it negative";
        ASSERT_GT(id, previous) << "draw " << i;
        previous = id;
    }
}

TEST(MsgId, NeverRepeatsWithinAProcess) {
    ValueSource real;
    expectUniqueAndSigned(real);
    // A stopped clock: every thousand-odd ids borrow the next millisecond.
    auto stopped = fixedValues();
    expectUniqueAndSigned(stopped);
    // A clock stepping back by a second in the middle.
    std::int64_t now = kFixedMilliseconds;
    ValueSource stepping([&now] { return now; }, [] { return std::uint64_t{0}; }, 7);
    const auto before = stepping.msgId();
    now -= 1000;
    EXPECT_GT(stepping.msgId(), before);
}

TEST(MsgId, DiffersBetweenProcessesInTheSameMillisecond) {
    // Two sources with one clock differ only by their process tags.
    auto a = fixedValues();
    ValueSource b([] { return kFixedMilliseconds; }, [] { return std::uint64_t{0}; }, 8);
    std::set<std::uint64_t> fromA;
    for (int i = 0; i < 5000; ++i) {
        fromA.insert(a.msgId());
    }
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(fromA.count(b.msgId()), 0u) << i;
    }
}

TEST(MsgId, DiffersBetweenTwoRealProcessesStartedTogether) {
    QProcess first;
    QProcess second;
    const QStringList arguments{QString::number(kDraws)};
    first.start(VANTREL_MSG_ID_PRINTER, arguments);
    second.start(VANTREL_MSG_ID_PRINTER, arguments);
    ASSERT_TRUE(first.waitForFinished(60'000));
    ASSERT_TRUE(second.waitForFinished(60'000));
    std::unordered_set<std::string> seen;
    seen.reserve(2 * kDraws);
    int lines = 0;
    for (auto* process : {&first, &second}) {
        const auto output = process->readAllStandardOutput();
        for (const auto& line : output.split('\n')) {
            if (line.isEmpty()) {
                continue;
            }
            ++lines;
            ASSERT_TRUE(seen.insert(line.toStdString()).second) << line.toStdString();
        }
    }
    EXPECT_EQ(lines, 2 * kDraws);
}

TEST(ValueSource, TimeAndRandomValuesHaveThePlatformsShape) {
    auto values = fixedValues();
    EXPECT_EQ(values.nowSeconds(), 1714036504);
    EXPECT_EQ(std::to_string(values.msgId()), testing::kFirstMsgId);

    ValueSource real;
    const auto media = real.mediaId();
    EXPECT_EQ(media.size(), 64u);
    EXPECT_EQ(
        media.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"),
        std::string::npos)
        << media;
    EXPECT_NE(media, real.mediaId());
    const auto nonce = real.nonce();
    EXPECT_TRUE(nonce.size() == 9 || nonce.size() == 10) << nonce;
    EXPECT_LT(std::stoull(nonce), 1ull << 32);
    EXPECT_NE(nonce.front(), '0');
    EXPECT_EQ(real.randomPrefix().size(), 16u);
    EXPECT_NE(real.randomPrefix(), real.randomPrefix());
}

} // namespace
} // namespace vantrel::platform
