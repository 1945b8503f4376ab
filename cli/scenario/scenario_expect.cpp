#include "cli/scenario/scenario_expect.h"

#include "cli/common/exchange_setup.h"
#include "cli/common/exit_status.h"
#include "cli/common/report.h"
#include "cli/scenario/scenario_variables.h"
#include "platform/reply_elements.h"
#include "platform/user_text.h"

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
        return translated("ScenarioExpect", "the reply has no %1")(path);
    }
    return element->cut
               ? translated("ScenarioExpect", "got %1 (cut short, longer than the reader keeps)")(
                     quotedServerText(element->text))
               : translated("ScenarioExpect", "got %1")(quotedServerText(element->text));
}

std::string contentFailure(const ContentExpectation& expected, const std::string& wanted,
                           const platform::ReplyElements& elements) {
    const auto* content = elements.first("Content");
    const auto got = gotAt(elements, "Content");
    switch (expected.match) {
    case TextMatch::Equals:
        if (content == nullptr || content->cut || content->text != wanted) {
            return translated("ScenarioExpect",
                              "%1: expected %2, %3")("Content", quotedServerText(wanted), got);
        }
        break;
    case TextMatch::Contains:
        if (content == nullptr || content->text.find(wanted) == std::string::npos) {
            return translated("ScenarioExpect",
                              "Content: expected to contain %1, %2")(quotedServerText(wanted), got);
        }
        break;
    case TextMatch::Matches: {
        const QRegularExpression pattern(QString::fromStdString(wanted));
        if (!pattern.isValid()) {
            return translated("ScenarioExpect",
                              "content_matches: %1 is not a regular expression once its "
                              "variables are filled in: %2")(quotedServerText(wanted),
                                                             pattern.errorString());
        }
        if (content == nullptr ||
            !pattern.match(QString::fromStdString(content->text)).hasMatch()) {
            return translated("ScenarioExpect", "Content: expected to match /%1/, %2")(wanted, got);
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
            failures.push_back(translated("ScenarioExpect", "%1: expected %2, %3")(
                "MsgType", quotedServerText(wanted), gotAt(elements, "MsgType")));
        }
    }
    for (const auto& content : expect.content) {
        const auto wanted = content.match == TextMatch::Matches
                                ? expandVariables(content.value, asRegexLiterals(variables))
                                : expandVariables(content.value, variables);
        auto failure = contentFailure(content, wanted, elements);
        if (!failure.empty()) {
            failures.push_back(std::move(failure));
        }
    }
    const auto items = elements.at("Articles/item");
    if (expect.articleCount && items.size() != static_cast<std::size_t>(*expect.articleCount)) {
        failures.push_back(
            translated("ScenarioExpect", "articles: expected %1 (Articles/item), got %2")(
                *expect.articleCount, items.size()));
    }
    if (expect.titles) {
        std::vector<std::string> wanted;
        for (const auto& title : *expect.titles) {
            wanted.push_back(expandVariables(title, variables));
        }
        const auto got = textsAt(elements, "Articles/item/Title");
        if (got != wanted) {
            failures.push_back(translated("ScenarioExpect", "%1: expected %2, got %3")(
                "titles", quotedList(wanted), quotedList(got)));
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
                failures.push_back(translated("ScenarioExpect", "%1: expected %2, got %3")(
                    element.path, quotedList(wanted), quotedList(got)));
            }
        } else if (got.empty() || got.front() != wanted.front()) {
            failures.push_back(translated("ScenarioExpect", "%1: expected %2, %3")(
                element.path, quotedServerText(wanted.front()), gotAt(elements, element.path)));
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
    return translated("ScenarioExpect", "delivery %1 of %2")(index + 1, count);
}

} // namespace

Variables asRegexLiterals(const Variables& variables) {
    Variables literal;
    for (const auto& [name, value] : variables) {
        literal[name] = QRegularExpression::escape(QString::fromStdString(value)).toStdString();
    }
    return literal;
}

std::string quotedServerText(std::string_view text) {
    if (text.size() <= kQuotedTextBytes) {
        return "\"" + std::string(text) + "\"";
    }
    auto cut = kQuotedTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return translated("ScenarioExpect", "\"%1\"... (%2 bytes)")(text.substr(0, cut), text.size());
}

std::vector<std::string> judgeReply(const Expectation& expect, const SeenReply& seen,
                                    const PushFacts& push, const Variables& variables, bool strict,
                                    std::vector<std::string>& warnings) {
    std::vector<std::string> failures;
    const auto& outcome = seen.outcome;
    if (malformedStatus(outcome)) {
        failures.push_back(
            translated("Report", "malformed status line: %1; a status code has "
                                 "exactly three digits")(quotedServerText(outcome.statusLine)));
        return failures;
    }
    if (outcome.statusCode != expect.status) {
        failures.push_back(translated("ScenarioExpect", "status: expected %1, got %2 with %3")(
            expect.status, quotedServerText(outcome.statusLine), quotedBody(outcome.body)));
        return failures; // an error page says nothing about the reply checks
    }
    if (seen.latency > expect.within) {
        failures.push_back(
            translated("ScenarioExpect", "time: expected a reply within %1 ms, it took %2")(
                expect.within.count(), milliseconds(seen.latency)));
    }
    const auto& reading = seen.reading;
    if (reading.finding) {
        failures.push_back(*reading.finding);
        return failures;
    }
    const bool noReply = platform::isNoReply(reading.xml);
    if (expect.presence == ReplyPresence::None && !noReply) {
        failures.push_back(translated("ScenarioExpect",
                                      "expected no reply (an empty body or \"success\"), "
                                      "got %1")(quotedBody(reading.xml)));
    }
    if (expect.presence == ReplyPresence::Message && noReply) {
        failures.push_back(translated("ScenarioExpect",
                                      "expected a reply message, got %1")(quotedBody(reading.xml)));
    }
    if (needsElements(expect)) {
        const auto elements = platform::readReplyElements(reading.xml);
        if (noReply) {
            if (expect.presence != ReplyPresence::Message) {
                failures.push_back(translated("ScenarioExpect",
                                              "expected a reply to check its elements, "
                                              "got %1")(quotedBody(reading.xml)));
            }
        } else if (elements.error) {
            failures.push_back(
                translated("ScenarioExpect", "the reply cannot be read: %1")(*elements.error));
        } else {
            judgeElements(expect, elements, variables, failures);
        }
    }
    if (expect.clean) {
        const auto rules = platform::expectationFor(push, outcome, seen.latency);
        for (const auto& finding : platform::checkPassiveReply(reading.xml, rules).findings) {
            if (finding.severity == platform::Severity::Error || strict) {
                failures.push_back(translated("ScenarioExpect", "check: %1")(finding.text));
            } else {
                warnings.push_back(
                    translated("ScenarioExpect", "check: warning: %1")(finding.text));
            }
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
        failures.push_back(
            translated("ScenarioExpect", "dedupe once: %1 should carry the reply, got %2")(
                delivery(firstIndex, count), quotedBody(reply)));
    }
    for (auto at = firstIndex + 1; at < count; ++at) {
        if (!deliveries[at]) {
            continue;
        }
        const auto& later = deliveries[at]->reading.xml;
        if (dedupe == Dedupe::Same && !sameReply(reply, later)) {
            failures.push_back(translated(
                "ScenarioExpect", "dedupe same: %1 expected the reply %2 got, %3, "
                                  "got %4")(delivery(at, count), delivery(firstIndex, count),
                                            quotedBody(reply), quotedBody(later)));
        }
        if (dedupe == Dedupe::Once && !platform::isNoReply(later)) {
            failures.push_back(translated("ScenarioExpect",
                                          "dedupe once: %1 expected an empty body or "
                                          "\"success\" (the reply went with %2), "
                                          "got %3")(
                delivery(at, count), delivery(firstIndex, count), quotedBody(later)));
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
            failures.push_back(translated("ScenarioExpect", "capture %1: %2")(
                name, elements.error ? translated("ScenarioExpect",
                                                  "the reply cannot be read: %1")(*elements.error)
                                     : translated("ScenarioExpect", "the reply has no %1")(path)));
        } else if (element->cut) {
            failures.push_back(
                translated("ScenarioExpect", "capture %1: %2 is longer than %3 bytes")(
                    name, path, platform::kMaxElementTextBytes));
        } else {
            variables[name] = element->text;
        }
    }
    return failures;
}

} // namespace vantrel::cli
