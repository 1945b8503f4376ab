#include "message/push_values.h"

#include "message/local_clock.h"
#include "message/seed_source.h"

#include <charconv>

namespace vantrel {

namespace {

constexpr std::uint32_t kSeedMultiplier = 134775813u;

void appendTwoDigits(std::string& out, int value) {
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

// "ddHHmmss" or, without the day, "HHmmss".
std::string timePrefix(const LocalTimeFields& time, bool withDay) {
    std::string out;
    out.reserve(16);
    if (withDay) {
        appendTwoDigits(out, time.day);
    }
    appendTwoDigits(out, time.hour);
    appendTwoDigits(out, time.minute);
    appendTwoDigits(out, time.second);
    return out;
}

void appendDecimal(std::string& out, std::uint32_t value) {
    char digits[10];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

} // namespace

PushRandom::PushRandom() : PushRandom(systemSeedCounter) {}

PushRandom::PushRandom(SeedSource source) : source_(std::move(source)) {}

void PushRandom::reseed() {
    seed_ = source_();
}

std::uint32_t PushRandom::draw(std::uint32_t bound) {
    seed_ = seed_ * kSeedMultiplier + 1u; // wraps modulo 2^32
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed_) * bound) >> 32);
}

PushValueGenerator::PushValueGenerator() : PushValueGenerator(localTimeNow, systemSeedCounter) {}

PushValueGenerator::PushValueGenerator(Clock clock, PushRandom::SeedSource seeds)
    : clock_(std::move(clock)), random_(std::move(seeds)) {}

// Every value reseeds and reads the clock for itself, so two values of one message may
// straddle a second boundary, as the platform's own do.
std::string PushValueGenerator::value(bool withDay, std::uint32_t bound, std::uint32_t offset) {
    random_.reseed();
    std::string out = timePrefix(clock_(), withDay);
    appendDecimal(out, offset + random_.draw(bound));
    return out;
}

std::string PushValueGenerator::createTime() {
    return value(true, 89u, 10u);
}

std::string PushValueGenerator::mediaId() {
    return value(false, 8999u, 1000u);
}

std::string PushValueGenerator::msgId() {
    return value(true, 89999u, 10000u);
}

} // namespace vantrel
