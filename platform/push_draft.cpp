#include "platform/push_draft.h"

#include "message/xml_text.h"
#include "platform/user_text.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>

namespace vantrel::platform {

namespace {

void appendValue(std::string& out, const PushElement& element, std::string_view value) {
    const auto name = element.name();
    out += '<';
    out += name;
    out += '>';
    out += element.form == TextForm::Cdata ? xml::cdataSection(value) : xml::escapedText(value);
    out += "</";
    out += name;
    out += ">\n";
}

std::vector<std::string_view> containersOf(std::string_view path) {
    std::vector<std::string_view> containers;
    for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/')) {
        containers.push_back(path.substr(0, slash));
        path.remove_prefix(slash + 1);
    }
    return containers;
}

// A picture menu event lists at most nine pictures; a count past this is a mistake, not a
// reason to send megabytes.
constexpr int kMaxRepeats = 100;

// Later copies of a repeated default get values of their own, as distinct pictures have
// distinct checksums.
std::string copyValue(std::string_view value, int copy) {
    if (copy == 0) {
        return std::string(value);
    }
    const auto seed =
        QByteArray(value.data(), static_cast<qsizetype>(value.size())) + QByteArray::number(copy);
    return QCryptographicHash::hash(seed, QCryptographicHash::Md5).toHex().toStdString();
}

} // namespace

PushDraft::PushDraft(const PushType& type) : type_(&type), values_(type.elements.size()) {}

std::optional<std::string> PushDraft::set(std::string_view name, std::string value) {
    const auto* element = findElement(*type_, name);
    if (element == nullptr) {
        std::string known;
        for (const auto& e : type_->elements) {
            known += (known.empty() ? "" : ", ") + std::string(e.name()) + " (" +
                     std::string(e.option) + ")";
        }
        return translated("PushDraft", "a %1 push has no element \"%2\"; its elements are %3")(
            type_->id, name, known);
    }
    values_[static_cast<std::size_t>(element - type_->elements.data())] = std::move(value);
    return std::nullopt;
}

std::optional<std::string> PushDraft::setAssignment(std::string_view assignment) {
    const auto equals = assignment.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        return translated("PushDraft", "\"%1\" is not Name=Value")(assignment);
    }
    return set(assignment.substr(0, equals), std::string(assignment.substr(equals + 1)));
}

const std::optional<std::string>& PushDraft::valueOf(const PushElement& element) const {
    return values_.at(static_cast<std::size_t>(&element - type_->elements.data()));
}

ComposedPush PushDraft::compose(ValueSource& values) const {
    ComposedPush push;
    push.seconds = values.nowSeconds();
    auto& out = push.xml;
    out.reserve(512);
    out += "<xml>";
    std::vector<std::string_view> open;
    for (std::size_t i = 0; i < type_->elements.size(); ++i) {
        const auto& element = type_->elements[i];
        const auto& given = values_[i];
        if (element.optional && !given) {
            continue;
        }
        std::string value;
        if (given) {
            value = *given;
        } else {
            switch (element.fill) {
            case Fill::Default:
                value = element.defaultValue;
                break;
            case Fill::CreateTime:
                value = std::to_string(push.seconds);
                break;
            case Fill::MsgId:
                value = std::to_string(values.msgId());
                break;
            case Fill::MediaId:
                value = values.mediaId();
                break;
            }
        }
        int copies = 1;
        if (!element.countedBy.empty()) {
            const auto* count = findElement(*type_, element.countedBy);
            const auto& countGiven = valueOf(*count);
            bool ok = false;
            copies = QByteArray::fromStdString(countGiven ? *countGiven
                                                          : std::string(count->defaultValue))
                         .trimmed()
                         .toInt(&ok);
            copies = ok ? std::clamp(copies, 0, kMaxRepeats) : 1;
        }
        if (copies == 0) {
            continue;
        }
        const auto containers = containersOf(element.path);
        std::size_t shared = 0;
        while (shared < open.size() && shared < containers.size() &&
               open[shared] == containers[shared]) {
            ++shared;
        }
        for (; open.size() > shared; open.pop_back()) {
            out += "</" + std::string(open.back()) + ">\n";
        }
        for (; open.size() < containers.size(); open.push_back(containers[open.size()])) {
            out += "<" + std::string(containers[open.size()]) + ">";
        }
        for (int copy = 0; copy < copies; ++copy) {
            if (copy > 0) {
                out += "</" + std::string(open.back()) + ">\n<" + std::string(open.back()) + ">";
            }
            appendValue(out, element, given ? value : copyValue(value, copy));
        }
        if (element.path == "ToUserName") {
            push.toUserName = value;
        } else if (element.path == "FromUserName") {
            push.fromUserName = value;
        }
    }
    for (; !open.empty(); open.pop_back()) {
        out += "</" + std::string(open.back()) + ">\n";
    }
    out += "</xml>";
    return push;
}

} // namespace vantrel::platform
