#pragma once
// The values the platform itself puts into a push message: CreateTime, MediaId, MsgId.
// Each is the local time written with a fixed pattern followed by a random suffix.

#include <cstdint>
#include <functional>
#include <string>

namespace vantrel {

struct LocalTimeFields {
    int day = 1;  // 1..31
    int hour = 0; // 0..23
    int minute = 0;
    int second = 0;
};

// The generator the platform's values are drawn from: a 32-bit seed stepped as
// seed = seed * 134775813 + 1, result = high 32 bits of seed * bound.
class PushRandom {
public:
    using SeedSource = std::function<std::uint32_t()>;

    PushRandom(); // seeds from the fast system counter (see seed_source.h)
    explicit PushRandom(SeedSource source);

    void reseed();
    std::uint32_t draw(std::uint32_t bound); // 0 <= result < bound
    std::uint32_t seed() const { return seed_; }
    void setSeed(std::uint32_t seed) { seed_ = seed; }

private:
    SeedSource source_;
    std::uint32_t seed_ = 0;
};

class PushValueGenerator {
public:
    using Clock = std::function<LocalTimeFields()>;

    PushValueGenerator(); // local wall clock and the system counter
    PushValueGenerator(Clock clock, PushRandom::SeedSource seeds);

    std::string createTime(); // "ddHHmmss" + (10 + r), r < 89: 10 digits
    std::string mediaId();    // "HHmmss" + (1000 + r), r < 8999: 10 digits
    std::string msgId();      // "ddHHmmss" + (10000 + r), r < 89999: 13 digits

private:
    std::string value(bool withDay, std::uint32_t bound, std::uint32_t offset);

    Clock clock_;
    PushRandom random_;
};

} // namespace vantrel
