#include "cli/scenario_expect.h"

#include "cli/exchange_setup.h"
#include "cli/report.h"
#include "cli/scenario_variables.h"
#include "platform/reply_elements.h"
#include "platform/reply_headers.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace vantrel::cli {

namespace {

constexpr std::size_t kQuotedTextBytes = 120;

std::string quotedList(const std::vector<std::string>& values) {
    std::string list = "[";
    for (const auto& value : values) {
        list += (list.size() > 1 ? ", " : "") + quotedServerText(value);
    }
    return list + "]";
}

std::vector<std::string> textsAt(const platform::ReplyElements& elements, std::string_view path) {
    std::vector<std::string> texts;
    for (const auto* element : elements.at(path)) {
        texts.push_back(element->cut ? element->text + "..." : element->text);
    }
    return texts;
}

// The reply's text at `path`, or why there is none, for a message.
std::string gotAt(const platform::ReplyElements& elements, std::string_view path) {
    const auto* element = elements.first(path);
    if (element == nullptr) {
        return "the reply has no " + std::string(path);
    }
    return "got " + quotedServerText(element->text) +
           (element->cut ? " (cut short, longer than the reader keeps)" : "");
}

std::string contentFailure(const ContentExpectation& expected, const std::string& wanted,
                           const platform::ReplyElements& elements) {
    const auto* content = elements.first("Content");
    const auto got = gotAt(elements, "Content");
    switch (expected.match) {
    case TextMatch::Equals:
        if (content == nullptr || content->cut || content->text != wanted) {
            return "Content: expected " + quotedServerText(wanted) + ", " + got;
        }
        break;
    case TextMatch::Contains:
        if (content == nullptr || content->text.find(wanted) == std::string::npos) {
            return "Content: expected to contain " + quotedServerText(wanted) + ", " + got;
        }
        break;
    case TextMatch::Matches: {
        const QRegularExpression pattern(QString::fromStdString(wanted));
        if (!pattern.isValid()) {
            return "content_matches: " + quotedServerText(wanted) +
                   " is not a regular expression once its variables are filled in: " +
                   pattern.errorString().toStdString();
        }
        if (content == nullptr ||
            !pattern.match(QString::fromStdString(content->text)).hasMatch()) {
            return "Content: expected to match /" + wanted + "/, " + got;
        }
        break;
    }
    }
    return {};
}

void judgeElements(const Expectation& expect, const platform::ReplyElements& elements,
                   const Variables& variables, std::vector<std::string>& failures) {
    if (expect.msgType) {
        const auto wanted = expandVariables(*expect.msgType, variables);
        const auto* type = elements.first("MsgType");
        if (type == nullptr || type->text != wanted) {
            failures.push_back("MsgType: expected " + quotedServerText(wanted) + ", " +
                               gotAt(elements, "MsgType"));
        }
    }
    for (const auto& content : expect.content) {
        auto failure = contentFailure(content, expandVariables(content.value, variables), elements);
        if (!failure.empty()) {
            failures.push_back(std::move(failure));
        }
    }
    const auto items = elements.at("Articles/item");
    if (expect.articleCount && items.size() != static_cast<std::size_t>(*expect.articleCount)) {
        failures.push_back("articles: expected " + std::to_string(*expect.articleCount) +
                           " (Articles/item), got " + std::to_string(items.size()));
    }
    if (expect.titles) {
        std::vector<std::string> wanted;
        for (const auto& title : *expect.titles) {
            wanted.push_back(expandVariables(title, variables));
        }
        const auto got = textsAt(elements, "Articles/item/Title");
        if (got != wanted) {
            failures.push_back("titles: expected " + quotedList(wanted) + ", got " +
                               quotedList(got));
        }
    }
    for (const auto& element : expect.elements) {
        std::vector<std::string> wanted;
        for (const auto& value : element.values) {
            wanted.push_back(expandVariables(value, variables));
        }
        auto got = textsAt(elements, element.path);
        if (element.list) {
            if (got != wanted) {
                failures.push_back(element.path + ": expected " + quotedList(wanted) + ", got " +
                                   quotedList(got));
            }
        } else if (got.empty() || got.front() != wanted.front()) {
            failures.push_back(element.path + ": expected " + quotedServerText(wanted.front()) +
                               ", " + gotAt(elements, element.path));
        }
    }
}

bool needsElements(const Expectation& expect) {
    return expect.msgType || !expect.content.empty() || expect.articleCount || expect.titles ||
           !expect.elements.empty();
}

// Two replies alike but for the time they were made.
bool sameReply(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    const auto first = platform::readReplyElements(a);
    const auto second = platform::readReplyElements(b);
    if (first.error || second.error || first.rootName != second.rootName ||
        first.elements.size() != second.elements.size() || first.elementsDropped ||
        second.elementsDropped) {
        return false;
    }
    return std::equal(first.elements.begin(), first.elements.end(), second.elements.begin(),
                      [](const platform::ReplyElement& x, const platform::ReplyElement& y) {
                          return x.path == y.path && x.cut == y.cut &&
                                 (x.path == "CreateTime" || x.text == y.text);
                      });
}

std::string delivery(std::size_t index, std::size_t count) {
    return "delivery " + std::to_string(index + 1) + " of " + std::to_string(count);
}

} // namespace

std::string quotedServerText(std::string_view text) {
    if (text.size() <= kQuotedTextBytes) {
        return "\"" + std::string(text) + "\"";
    }
    auto cut = kQuotedTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return "\"" + std::string(text.substr(0, cut)) + "\"... (" + std::to_string(text.size()) +
           " bytes)";
}

std::vector<std::string> judgeReply(const Expectation& expect, const SeenReply& seen,
                                    const PushFacts& push, const Variables& variables) {
    std::vector<std::string> failures;
    const auto& outcome = seen.outcome;
    if (outcome.statusCode != expect.status) {
        failures.push_back("status: expected " + std::to_string(expect.status) + ", got " +
                           quotedServerText(outcome.statusLine) + " with " +
                           quotedBody(outcome.body));
        return failures; // an error page says nothing about the reply checks
    }
    if (seen.latency > expect.within) {
        failures.push_back("time: expected a reply within " +
                           std::to_string(expect.within.count()) + " ms, it took " +
                           milliseconds(seen.latency));
    }
    const auto& reading = seen.reading;
    if (reading.finding) {
        failures.push_back(*reading.finding);
        return failures;
    }
    const bool noReply = platform::isNoReply(reading.xml);
    if (expect.presence == ReplyPresence::None && !noReply) {
        failures.push_back("expected no reply (an empty body or \"success\"), got " +
                           quotedBody(reading.xml));
    }
    if (expect.presence == ReplyPresence::Message && noReply) {
        failures.push_back("expected a reply message, got " + quotedBody(reading.xml));
    }
    if (needsElements(expect)) {
        const auto elements = platform::readReplyElements(reading.xml);
        if (noReply) {
            if (expect.presence != ReplyPresence::Message) {
                failures.push_back("expected a reply to check its elements, got " +
                                   quotedBody(reading.xml));
            }
        } else if (elements.error) {
            failures.push_back("the reply cannot be read: " + *elements.error);
        } else {
            judgeElements(expect, elements, variables, failures);
        }
    }
    if (expect.clean) {
        platform::ReplyExpectation rules;
        rules.followerOpenId = push.follower;
        rules.accountId = push.account;
        rules.nowSeconds = QDateTime::currentSecsSinceEpoch();
        rules.push = push.kind;
        rules.contentEncoding = platform::contentEncodingOf(outcome);
        rules.latency = seen.latency;
        for (const auto& finding : platform::checkPassiveReply(reading.xml, rules).findings) {
            failures.push_back("check: " + finding);
        }
    }
    return failures;
}

std::vector<std::string> judgeDedupe(Dedupe dedupe,
                                     const std::vector<std::optional<SeenReply>>& deliveries) {
    std::vector<std::string> failures;
    const auto first = std::find_if(deliveries.begin(), deliveries.end(),
                                    [](const auto& seen) { return seen.has_value(); });
    if (dedupe == Dedupe::None || first == deliveries.end()) {
        return failures;
    }
    const auto count = deliveries.size();
    const auto firstIndex = static_cast<std::size_t>(first - deliveries.begin());
    const auto& reply = (*first)->reading.xml;
    if (dedupe == Dedupe::Once && platform::isNoReply(reply)) {
        failures.push_back("dedupe once: " + delivery(firstIndex, count) +
                           " should carry the reply, got " + quotedBody(reply));
    }
    for (auto at = firstIndex + 1; at < count; ++at) {
        if (!deliveries[at]) {
            continue;
        }
        const auto& later = deliveries[at]->reading.xml;
        if (dedupe == Dedupe::Same && !sameReply(reply, later)) {
            failures.push_back("dedupe same: " + delivery(at, count) + " expected the reply " +
                               delivery(firstIndex, count) + " got, " + quotedBody(reply) +
                               ", got " + quotedBody(later));
        }
        if (dedupe == Dedupe::Once && !platform::isNoReply(later)) {
            failures.push_back("dedupe once: " + delivery(at, count) +
                               " expected an empty body or \"success\" (the reply went with " +
                               delivery(firstIndex, count) + "), got " + quotedBody(later));
        }
    }
    return failures;
}

std::vector<std::string>
captureValues(const std::vector<std::pair<std::string, std::string>>& captures,
              const SeenReply& seen, Variables& variables) {
    std::vector<std::string> failures;
    if (captures.empty()) {
        return failures;
    }
    const auto elements = platform::readReplyElements(seen.reading.xml);
    for (const auto& [name, path] : captures) {
        const auto* element = elements.error ? nullptr : elements.first(path);
        if (element == nullptr) {
            failures.push_back("capture " + name + ": " +
                               (elements.error ? "the reply cannot be read: " + *elements.error
                                               : "the reply has no " + path));
        } else if (element->cut) {
            failures.push_back("capture " + name + ": " + path + " is longer than " +
                               std::to_string(platform::kMaxElementTextBytes) + " bytes");
        } else {
            variables[name] = element->text;
        }
    }
    return failures;
}

} // namespace vantrel::cli
