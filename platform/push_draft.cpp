#include "platform/push_draft.h"

#include "message/xml_text.h"
#include "platform/user_text.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <charconv>
#include <iterator>

namespace vantrel::platform {

namespace {

void appendValue(std::string& out, const PushElement& element, std::string_view value) {
    const auto name = element.name();
    out += '<';
    out += name;
    out += '>';
    if (element.form == TextForm::Cdata) {
        xml::appendCdataSection(out, value);
    } else {
        xml::appendEscapedText(out, value);
    }
    out += "</";
    out += name;
    out += ">\n";
}

// "ScanCodeInfo" for "ScanCodeInfo/ScanType", "" for an element of <xml> itself.
std::string_view containerPath(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// How much of container paths `a` and `b` is whole containers both share.
std::size_t sharedContainers(std::string_view a, std::string_view b) {
    std::size_t shared = 0;
    std::size_t at = 0;
    while (at < a.size() && at < b.size()) {
        const auto endA = std::min(a.find('/', at), a.size());
        const auto endB = std::min(b.find('/', at), b.size());
        if (a.substr(at, endA - at) != b.substr(at, endB - at)) {
            break;
        }
        shared = endA;
        at = endA + 1;
    }
    return shared;
}

// Closes the containers of `open` after its first `keep` characters, innermost first.
void closeContainers(std::string& out, std::string_view open, std::size_t keep) {
    while (open.size() > keep) {
        const auto slash = open.rfind('/');
        const auto from = slash == std::string_view::npos ? 0 : slash + 1;
        out += "</";
        out += open.substr(from);
        out += ">\n";
        open = open.substr(0, slash == std::string_view::npos ? 0 : slash);
    }
}

// Opens the containers of `path` after its first `shared` characters.
void openContainers(std::string& out, std::string_view path, std::size_t shared) {
    for (std::size_t at = shared == 0 ? 0 : shared + 1; at < path.size();) {
        const auto end = std::min(path.find('/', at), path.size());
        out += '<';
        out += path.substr(at, end - at);
        out += '>';
        at = end + 1;
    }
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

void PushDraft::replace(const PushElement& element, std::string_view value) {
    auto& slot = values_.at(static_cast<std::size_t>(&element - type_->elements.data()));
    if (slot) {
        slot->assign(value);
    } else {
        slot.emplace(value);
    }
}

ComposedPush PushDraft::compose(ValueSource& values) const {
    ComposedPush push;
    push.xml.reserve(512);
    const auto fields = composeInto(push.xml, values);
    push.toUserName = fields.toUserName;
    push.fromUserName = fields.fromUserName;
    push.seconds = fields.seconds;
    return push;
}

ComposedFields PushDraft::composeInto(std::string& out, ValueSource& values) const {
    ComposedFields fields;
    fields.seconds = values.nowSeconds();
    out += "<xml>";
    std::string_view open;
    std::string mediaId;
    char number[24];
    for (std::size_t i = 0; i < type_->elements.size(); ++i) {
        const auto& element = type_->elements[i];
        const auto& given = values_[i];
        if (element.optional && !given) {
            continue;
        }
        std::string_view value;
        if (given) {
            value = *given;
        } else {
            switch (element.fill) {
            case Fill::Default:
                value = element.defaultValue;
                break;
            case Fill::CreateTime:
                value = std::string_view(
                    number,
                    std::to_chars(std::begin(number), std::end(number), fields.seconds).ptr);
                break;
            case Fill::MsgId:
                value = std::string_view(
                    number,
                    std::to_chars(std::begin(number), std::end(number), values.msgId()).ptr);
                break;
            case Fill::MediaId:
                mediaId = values.mediaId();
                value = mediaId;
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
        const auto containers = containerPath(element.path);
        const auto shared = sharedContainers(open, containers);
        closeContainers(out, open, shared);
        openContainers(out, containers, shared);
        open = containers;
        // Each copy is an item of its own: the innermost container closes and opens again.
        const auto slash = open.rfind('/');
        const auto item = open.substr(slash == std::string_view::npos ? 0 : slash + 1);
        for (int copy = 0; copy < copies; ++copy) {
            if (copy > 0 && !item.empty()) {
                out += "</";
                out += item;
                out += ">\n<";
                out += item;
                out += '>';
            }
            if (given || copy == 0) {
                appendValue(out, element, value);
            } else {
                appendValue(out, element, copyValue(value, copy));
            }
        }
        // Both are given or the table's defaults, never made up here, so the views last.
        if (element.path == "ToUserName") {
            fields.toUserName = value;
        } else if (element.path == "FromUserName") {
            fields.fromUserName = value;
        }
    }
    closeContainers(out, open, 0);
    out += "</xml>";
    return fields;
}

} // namespace vantrel::platform
