#include "ui/advanced/send_command.h"

#include "platform/encryption_setup.h"

#include <algorithm>

namespace vantrel::ui {

namespace {

bool isPlainWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

void option(std::string& line, std::string_view name, std::string_view value) {
    line += " --";
    line += name;
    line += ' ';
    line += shellQuoted(value);
}

// `: "${NAME:?what}"` expands the variable in the shell alone, and stops the line with
// "NAME: what" when it is unset or empty.
std::string requireVariable(std::string_view name, std::string_view what) {
    return "\"${" + std::string(name) + ":?set " + std::string(name) + " to " + std::string(what) +
           "}\"";
}

} // namespace

std::string shellQuoted(std::string_view text) {
    if (!text.empty() && std::all_of(text.begin(), text.end(), isPlainWordCharacter)) {
        return std::string(text);
    }
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''"; // close, an escaped quote, open again
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string sendCommandFor(const ExchangeOrder& order) {
    const bool encrypted = order.action != AdvancedAction::VerifyUrl &&
                           order.encryption.mode != platform::EncryptionMode::Plain;
    std::string line = ": " + requireVariable(kTokenVariable, "the token");
    if (encrypted) {
        line += " " + requireVariable(kAesKeyVariable, "the EncodingAESKey");
    }
    line += "; ";
    if (order.editedBody && order.action != AdvancedAction::VerifyUrl) {
        line += "printf '%s' " + shellQuoted(*order.editedBody) + " | ";
    }
    line += "vantrel-send --platform";
    option(line, "url", order.url);
    if (order.action == AdvancedAction::VerifyUrl) {
        line += " --verify";
    } else {
        option(line, "from", order.composed.fromUserName);
        option(line, "to", order.composed.toUserName);
        option(line, "type", order.typeId);
        if (order.editedBody) {
            line += " --body -";
        } else {
            for (const auto& [name, value] : order.fields) {
                option(line, "field", name + "=" + value);
            }
        }
        line += " --check";
        if (order.action == AdvancedAction::ProbeForgery) {
            line += " --probe-forgery";
        }
        if (order.action != AdvancedAction::SimulateRetries) {
            line += " --no-retry";
        }
        if (encrypted) {
            option(line, "encrypt", platform::encryptionModeName(order.encryption.mode));
            option(line, "appid", order.encryption.appId);
        }
    }
    if (!order.tls.caFile.empty()) {
        option(line, "cacert", order.tls.caFile);
    }
    return line;
}

} // namespace vantrel::ui
