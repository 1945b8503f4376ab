#include "platform/api/fault_plan.h"

#include <charconv>

namespace vantrel::platform::api {
namespace {

std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> pieces;
    while (true) {
        const auto colon = text.find(':');
        pieces.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos) {
            return pieces;
        }
        text.remove_prefix(colon + 1);
    }
}

template <class Number> bool number(std::string_view text, Number& out) {
    const auto* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && stop == end;
}

} // namespace

const char* faultName(FaultKind kind) {
    switch (kind) {
    case FaultKind::Busy:
        return "busy";
    case FaultKind::Quota:
        return "quota";
    case FaultKind::Slow:
        return "slow";
    case FaultKind::Drop:
        return "drop";
    }
    return "?";
}

std::optional<FaultRule> parseFaultRule(std::string_view text, std::string& why) {
    const auto pieces = split(text);
    if (pieces.size() < 2 || pieces[0].empty() || (pieces[0] != "*" && pieces[0][0] != '/')) {
        why = "expected PATH:KIND[:next=N|rate=R][:ms=M], PATH starting with / or *";
        return std::nullopt;
    }
    FaultRule rule;
    rule.path = std::string(pieces[0]);
    bool known = false;
    for (auto kind : {FaultKind::Busy, FaultKind::Quota, FaultKind::Slow, FaultKind::Drop}) {
        if (pieces[1] == faultName(kind)) {
            rule.kind = kind;
            known = true;
        }
    }
    if (!known) {
        why = "unknown fault \"" + std::string(pieces[1]) + "\" (busy, quota, slow or drop)";
        return std::nullopt;
    }
    for (std::size_t i = 2; i < pieces.size(); ++i) {
        const auto piece = pieces[i];
        long long milliseconds = 0;
        bool good = false;
        if (piece.starts_with("next=")) {
            good = number(piece.substr(5), rule.next) && rule.next > 0;
        } else if (piece.starts_with("rate=")) {
            // from_chars for double is in GCC 12's library; the rate is a plain decimal.
            try {
                std::size_t used = 0;
                const std::string value(piece.substr(5));
                rule.rate = std::stod(value, &used);
                good = used == value.size() && rule.rate >= 0 && rule.rate <= 1;
            } catch (const std::exception&) {
                good = false;
            }
        } else if (piece.starts_with("ms=")) {
            good = number(piece.substr(3), milliseconds) && milliseconds >= 0 &&
                   milliseconds <= 600'000;
            rule.delay = std::chrono::milliseconds(milliseconds);
        }
        if (!good) {
            why = "cannot read \"" + std::string(piece) +
                  "\" (next=N above 0, rate=R from 0 to 1, ms=M up to 600000)";
            return std::nullopt;
        }
    }
    return rule;
}

void FaultPlan::add(const FaultRule& rule) {
    std::lock_guard lock(mutex_);
    rules_.push_back(rule);
}

void FaultPlan::clear() {
    std::lock_guard lock(mutex_);
    rules_.clear();
}

std::optional<FaultRule> FaultPlan::draw(std::string_view path) {
    std::lock_guard lock(mutex_);
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        if (it->path != "*" && it->path != path) {
            continue;
        }
        if (it->next > 0) {
            FaultRule drawn = *it;
            if (--it->next == 0) {
                rules_.erase(it);
            }
            return drawn;
        }
        if (std::uniform_real_distribution<double>(0, 1)(random_) < it->rate) {
            return *it;
        }
    }
    return std::nullopt;
}

} // namespace vantrel::platform::api
