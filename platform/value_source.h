#pragma once
// The values the platform makes up for every push: the time (CreateTime and the query's
// timestamp), MsgId, media ids, the query's nonce and the random prefix of an encrypted
// text. Clock, random bits and process tag can be replaced, so tests and benchmarks get
// the same bytes every run. One source is used by one thread at a time.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel::platform {

class ValueSource {
public:
    using Clock = std::function<std::int64_t()>;   // milliseconds since the Unix epoch
    using Random = std::function<std::uint64_t()>; // 64 random bits a call

    ValueSource(); // the system clock, the system's random source and this process's ID
    ValueSource(Clock clock, Random random, std::uint32_t processTag);

    std::int64_t nowSeconds() const; // Unix seconds

    // 63 bits, so a server reading a signed 64-bit number gets it right: milliseconds
    // since 2020-01-01 (41 bits, good until 2089), the process tag's low 12 bits, and a
    // counter of 10 bits. A thousand and more in one millisecond borrow the next one, and
    // a clock that steps back is ignored, so one source never repeats itself.
    std::uint64_t msgId();

    std::string mediaId();      // 64 characters of A-Z a-z 0-9 _ -, like the platform's
    std::string nonce();        // below 2^32, 9 or 10 decimal digits, no leading zero
    std::string randomPrefix(); // the 16 characters an encrypted text starts with

private:
    std::string randomText(std::size_t length, std::string_view alphabet);

    Clock clock_;
    Random random_;
    std::uint32_t processTag_;
    std::int64_t lastMillisecond_ = -1;
    std::uint32_t counter_ = 0;
};

} // namespace vantrel::platform
