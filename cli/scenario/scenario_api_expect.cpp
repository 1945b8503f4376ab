#include "cli/scenario/scenario_api_expect.h"

#include "cli/scenario/scenario_variables.h"
#include "net/reply_reader.h"
#include "platform/api/active_message.h"
#include "platform/user_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace vantrel::cli {

namespace {

namespace api = platform::api;
using Calls = std::vector<api::CallRecord>;

constexpr std::size_t kShownCallBytes = 300;

std::string shortened(const std::string& text) {
    if (text.size() <= kShownCallBytes) {
        return text;
    }
    auto cut = kShownCallBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut) + "...";
}

std::string member(const QJsonObject& object, const char* name) {
    return object.value(QLatin1String(name)).toString().toStdString();
}

bool contentMet(const ContentExpectation& expected, const std::string& wanted,
                const std::string& text) {
    switch (expected.match) {
    case TextMatch::Equals:
        return text == wanted;
    case TextMatch::Contains:
        return text.find(wanted) != std::string::npos;
    case TextMatch::Matches:
        return QRegularExpression(QString::fromStdString(wanted))
            .match(QString::fromStdString(text))
            .hasMatch();
    }
    return false;
}

struct Pending {
    std::string wanted; // "message/custom/send to oXYZ containing "order""
    std::chrono::milliseconds within;
    std::function<bool(const Calls&)> met;
    std::function<std::string()> got; // what came instead, when it says more than the calls
};

Pending customSend(const ApiCallExpectation& expect, const Variables& variables) {
    const auto touser = expandVariables(expect.touser, variables);
    const auto msgType = expect.msgType ? expandVariables(*expect.msgType, variables) : "";
    std::vector<std::pair<ContentExpectation, std::string>> content;
    auto wanted = translated("ScenarioApiExpect", "message/custom/send to %1")(touser);
    if (expect.msgType) {
        wanted += translated("ScenarioApiExpect", " of type %1")(msgType);
    }
    for (const auto& check : expect.content) {
        const auto value = check.match == TextMatch::Matches
                               ? expandVariables(check.value, asRegexLiterals(variables))
                               : expandVariables(check.value, variables);
        switch (check.match) {
        case TextMatch::Equals:
            wanted += translated("ScenarioApiExpect", " with content %1")(quotedServerText(value));
            break;
        case TextMatch::Contains:
            wanted += translated("ScenarioApiExpect", " containing %1")(quotedServerText(value));
            break;
        case TextMatch::Matches:
            wanted += translated("ScenarioApiExpect", " matching /%1/")(value);
            break;
        }
        content.emplace_back(check, value);
    }
    return {wanted,
            expect.within,
            [touser, msgType, content](const Calls& calls) {
                return std::any_of(calls.begin(), calls.end(), [&](const api::CallRecord& call) {
                    const auto sent = api::activeMessageOf(call);
                    if (!sent || sent->kind != api::ActiveMessage::Kind::Custom ||
                        sent->touser != touser || (!msgType.empty() && sent->msgType != msgType)) {
                        return false;
                    }
                    return std::all_of(content.begin(), content.end(), [&](const auto& check) {
                        return sent->msgType == "text" &&
                               contentMet(check.first, check.second, sent->text);
                    });
                });
            },
            {}};
}

Pending templateSend(const ApiCallExpectation& expect, const Variables& variables) {
    const auto touser = expandVariables(expect.touser, variables);
    const auto templateId = expect.templateId ? expandVariables(*expect.templateId, variables) : "";
    auto wanted = translated("ScenarioApiExpect", "message/template/send to %1")(touser);
    if (expect.templateId) {
        wanted += translated("ScenarioApiExpect", " of template %1")(templateId);
    }
    return {wanted,
            expect.within,
            [touser, templateId](const Calls& calls) {
                return std::any_of(calls.begin(), calls.end(), [&](const api::CallRecord& call) {
                    const auto sent = api::activeMessageOf(call);
                    return sent && sent->kind == api::ActiveMessage::Kind::Template &&
                           sent->touser == touser &&
                           (templateId.empty() || sent->templateId == templateId);
                });
            },
            {}};
}

struct MenuSeen {
    bool exists = false;
    std::vector<std::string> buttons;
    std::vector<std::string> keys;
};

MenuSeen readMenu(const std::optional<std::string>& json) {
    MenuSeen seen;
    if (!json) {
        return seen;
    }
    seen.exists = true;
    const auto buttons = QJsonDocument::fromJson(QByteArray::fromStdString(*json))
                             .object()
                             .value(QLatin1String("button"))
                             .toArray();
    const auto keep = [&](const QJsonObject& button) {
        if (button.contains(QLatin1String("key"))) {
            seen.keys.push_back(member(button, "key"));
        }
    };
    for (const auto& value : buttons) {
        const auto button = value.toObject();
        seen.buttons.push_back(member(button, "name"));
        keep(button);
        for (const auto& sub : button.value(QLatin1String("sub_button")).toArray()) {
            keep(sub.toObject());
        }
    }
    return seen;
}

std::string listed(const std::vector<std::string>& values) {
    std::string list = "[";
    for (const auto& value : values) {
        list += (list.size() > 1 ? ", " : "") + value;
    }
    return list + "]";
}

Pending menu(const MenuExpectation& expect, ScenarioApiLink& link, const Variables& variables) {
    std::optional<std::vector<std::string>> buttons;
    if (expect.buttons) {
        buttons.emplace();
        for (const auto& name : *expect.buttons) {
            buttons->push_back(expandVariables(name, variables));
        }
    }
    std::vector<std::string> keys;
    for (const auto& key : expect.keys) {
        keys.push_back(expandVariables(key, variables));
    }
    std::string wanted = translated("ScenarioApiExpect", "menu")();
    if (buttons) {
        wanted += translated("ScenarioApiExpect", " with the buttons %1")(listed(*buttons));
    }
    if (!keys.empty()) {
        wanted += translated("ScenarioApiExpect", " with the keys %1")(listed(keys));
    }
    return {wanted, expect.within,
            [&link, buttons, keys](const Calls&) {
                const auto seen = readMenu(link.menu());
                return seen.exists && (!buttons || seen.buttons == *buttons) &&
                       std::all_of(keys.begin(), keys.end(), [&](const std::string& key) {
                           return std::find(seen.keys.begin(), seen.keys.end(), key) !=
                                  seen.keys.end();
                       });
            },
            [&link] {
                const auto seen = readMenu(link.menu());
                return seen.exists
                           ? translated("ScenarioApiExpect",
                                        "the menu has the buttons %1 and "
                                        "the keys %2")(listed(seen.buttons), listed(seen.keys))
                           : translated("ScenarioApiExpect", "there is no menu")();
            }};
}

std::string callsText(const Calls& calls, std::int64_t sentAtMs) {
    if (calls.empty()) {
        return translated("ScenarioApiExpect", "the server made no API call")();
    }
    std::string text = translated("ScenarioApiExpect", "the server made these calls:")();
    for (const auto& call : calls) {
        text += "\n  " + apiCallLine(call, sentAtMs);
    }
    return text;
}

} // namespace

std::string apiCallLine(const api::CallRecord& call, std::int64_t sentAtMs) {
    char offset[32];
    std::snprintf(offset, sizeof offset, "%+.3f s",
                  static_cast<double>(call.atMs - sentAtMs) / 1000.0);
    std::string line = std::string(offset) + " " + call.method + " " + call.path;
    if (!call.query.empty()) {
        line += "?" + call.query;
    }
    if (call.method == "PUSH") {
        // The platform's own push to the server: its status and what came of it.
        line += " -> " + std::to_string(call.status) + " " + call.reply;
    } else {
        line += " -> " + std::to_string(call.errcode);
        if (!call.request.empty()) {
            line += " " + shortened(call.request);
        }
    }
    if (!call.note.empty()) {
        line += " (" + call.note + ")";
    }
    return line;
}

std::vector<std::string> awaitApiExpectations(const ApiExpectation& expect, ScenarioApiLink& api,
                                              const StepApiMark& from, const Variables& variables) {
    std::vector<Pending> pending;
    if (expect.customSend) {
        pending.push_back(customSend(*expect.customSend, variables));
    }
    if (expect.templateSend) {
        pending.push_back(templateSend(*expect.templateSend, variables));
    }
    if (expect.menu) {
        pending.push_back(menu(*expect.menu, api, variables));
    }
    std::vector<std::string> failures;
    Calls calls;
    auto newest = from.mark;
    while (true) {
        for (auto& call : api.callsAfter(newest)) {
            newest = call.id;
            calls.push_back(std::move(call));
        }
        const auto now = std::chrono::steady_clock::now();
        auto wakeAt = std::chrono::steady_clock::time_point::max();
        for (auto it = pending.begin(); it != pending.end();) {
            const auto deadline = from.sent + it->within;
            if (it->met(calls)) {
                it = pending.erase(it);
            } else if (now >= deadline) {
                auto failure = translated("ScenarioApiExpect", "no %1 within %2")(
                    it->wanted, net::describeLimit(it->within));
                if (it->got) {
                    failure += "; " + it->got();
                }
                failures.push_back(failure + "; " + callsText(calls, from.sentAtMs));
                it = pending.erase(it);
            } else {
                wakeAt = std::min(wakeAt, deadline);
                ++it;
            }
        }
        if (pending.empty()) {
            return failures;
        }
        api.waitForCall(newest, wakeAt);
    }
}

} // namespace vantrel::cli
