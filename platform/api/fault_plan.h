#pragma once
// Faults on demand, so a server's retry and token-refresh paths run too: per endpoint
// (or every one), for the next N calls or at a rate, the platform's "system busy" (-1),
// its quota (45009), a slow reply or none at all. Safe to change while calls run.

#include <chrono>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform::api {

enum class FaultKind { Busy, Quota, Slow, Drop };

struct FaultRule {
    std::string path = "*"; // "/cgi-bin/message/custom/send", or "*" for every endpoint
    FaultKind kind = FaultKind::Busy;
    int next = 0;                          // the next N calls; 0: by rate instead
    double rate = 1;                       // the share of calls, 0..1, when next is 0
    std::chrono::milliseconds delay{6000}; // for Slow
};

// "PATH:KIND[:next=N|rate=R][:ms=M]", KIND one of busy, quota, slow, drop; e.g.
// "/cgi-bin/token:busy:next=2" or "*:slow:rate=0.1:ms=3000". nullopt, and why, otherwise.
std::optional<FaultRule> parseFaultRule(std::string_view text, std::string& why);

const char* faultName(FaultKind kind);

class FaultPlan {
public:
    void add(const FaultRule& rule);
    void clear();
    // The fault the call to `path` gets, if any; uses up one of a rule's next N.
    std::optional<FaultRule> draw(std::string_view path);

private:
    std::mutex mutex_;
    std::vector<FaultRule> rules_;
    std::mt19937_64 random_{std::random_device{}()};
};

} // namespace vantrel::platform::api
