#include "platform/value_source.h"

#include "platform/signature.h"

#include "platform/process_tag.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>

namespace vantrel::platform {

namespace {

constexpr std::int64_t kIdEpochMilliseconds = 1'577'836'800'000; // 2020-01-01T00:00:00Z
constexpr int kCounterBits = 10;
constexpr int kTagBits = 12;
constexpr std::uint32_t kCounterMax = (1u << kCounterBits) - 1;
constexpr std::uint64_t kTimeMask = (std::uint64_t{1} << (63 - kCounterBits - kTagBits)) - 1;

constexpr std::string_view kMediaAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
constexpr std::string_view kPrefixAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

} // namespace

ValueSource::ValueSource()
    : ValueSource([] { return QDateTime::currentMSecsSinceEpoch(); },
                  [] { return QRandomGenerator::system()->generate64(); }, currentProcessTag()) {}

ValueSource::ValueSource(Clock clock, Random random, std::uint32_t processTag)
    : clock_(std::move(clock)), random_(std::move(random)), processTag_(processTag) {}

std::int64_t ValueSource::nowSeconds() const {
    return clock_() / 1000;
}

std::uint64_t ValueSource::msgId() {
    const auto now = std::max<std::int64_t>(clock_() - kIdEpochMilliseconds, 0);
    if (now > lastMillisecond_) {
        lastMillisecond_ = now;
        counter_ = 0;
    } else if (counter_ < kCounterMax) {
        ++counter_;
    } else {
        ++lastMillisecond_;
        counter_ = 0;
    }
    const auto tag = processTag_ & ((1u << kTagBits) - 1);
    return ((static_cast<std::uint64_t>(lastMillisecond_) & kTimeMask)
            << (kCounterBits + kTagBits)) |
           (std::uint64_t{tag} << kCounterBits) | counter_;
}

std::string ValueSource::randomText(std::size_t length, std::string_view alphabet) {
    // Six bits a character from each 64-bit draw; an alphabet shorter than 64 folds the
    // rest over, which is fine for ids that only need to differ.
    std::string text;
    text.reserve(length);
    std::uint64_t bits = 0;
    int left = 0;
    while (text.size() < length) {
        if (left < 6) {
            bits = random_();
            left = 64;
        }
        text.push_back(alphabet[(bits & 0x3f) % alphabet.size()]);
        bits >>= 6;
        left -= 6;
    }
    return text;
}

std::string ValueSource::mediaId() {
    return randomText(64, kMediaAlphabet);
}

std::string ValueSource::nonce() {
    return nonceFrom(random_());
}

std::string ValueSource::randomPrefix() {
    return randomText(16, kPrefixAlphabet);
}

} // namespace vantrel::platform
