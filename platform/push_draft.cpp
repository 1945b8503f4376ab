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
template <class Sink> void closeContainers(Sink& sink, std::string_view open, std::size_t keep) {
    while (open.size() > keep) {
        const auto slash = open.rfind('/');
        const auto from = slash == std::string_view::npos ? 0 : slash + 1;
        sink.markup("</");
        sink.markup(open.substr(from));
        sink.markup(">\n");
        open = open.substr(0, slash == std::string_view::npos ? 0 : slash);
    }
}

// Opens the containers of `path` after its first `shared` characters.
template <class Sink> void openContainers(Sink& sink, std::string_view path, std::size_t shared) {
    for (std::size_t at = shared == 0 ? 0 : shared + 1; at < path.size();) {
        const auto end = std::min(path.find('/', at), path.size());
        sink.markup("<");
        sink.markup(path.substr(at, end - at));
        sink.markup(">");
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

// Walks the push's layout for a sink: `markup` gets tags as they stand, `value` a value
// given or taken from the table, to be written in the element's form, and `madeUp` the
// place of a value made up for each push (copy 0 draws it; a later copy is derived from
// the one drawn). Both composing a push and laying out a plan walk it, so a load run's
// pushes cannot drift from a single send's.
template <class Sink> ComposedFields PushDraft::layOut(Sink& sink) const {
    ComposedFields fields;
    sink.markup("<xml>");
    std::string_view open;
    for (std::size_t i = 0; i < type_->elements.size(); ++i) {
        const auto& element = type_->elements[i];
        const auto& given = values_[i];
        if (element.optional && !given) {
            continue;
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
        closeContainers(sink, open, shared);
        openContainers(sink, containers, shared);
        open = containers;
        // Each copy is an item of its own: the innermost container closes and opens again.
        const auto slash = open.rfind('/');
        const auto item = open.substr(slash == std::string_view::npos ? 0 : slash + 1);
        const bool madeUp = !given && element.fill != Fill::Default;
        const std::string_view value = given ? std::string_view(*given) : element.defaultValue;
        const auto name = element.name();
        for (int copy = 0; copy < copies; ++copy) {
            if (copy > 0 && !item.empty()) {
                sink.markup("</");
                sink.markup(item);
                sink.markup(">\n<");
                sink.markup(item);
                sink.markup(">");
            }
            sink.markup("<");
            sink.markup(name);
            sink.markup(">");
            if (madeUp) {
                sink.madeUp(element, copy);
            } else if (given || copy == 0) {
                sink.value(element, value);
            } else {
                sink.value(element, copyValue(value, copy));
            }
            sink.markup("</");
            sink.markup(name);
            sink.markup(">\n");
        }
        // Both are given or the table's defaults, never made up here, so the views last.
        if (element.path == "ToUserName") {
            fields.toUserName = value;
        } else if (element.path == "FromUserName") {
            fields.fromUserName = value;
        }
    }
    closeContainers(sink, open, 0);
    sink.markup("</xml>");
    return fields;
}

namespace {

void appendInForm(std::string& out, TextForm form, std::string_view value) {
    if (form == TextForm::Cdata) {
        xml::appendCdataSection(out, value);
    } else {
        xml::appendEscapedText(out, value);
    }
}

// The values made up for one push, drawn in the order their elements come.
class MadeUpValues {
public:
    MadeUpValues(ValueSource& values, std::int64_t seconds) : values_(values), seconds_(seconds) {}

    // Copy 0 draws the element's value; a later copy is derived from the one drawn last.
    std::string_view next(Fill fill, int copy) {
        if (copy > 0) {
            copy_ = copyValue(last_, copy);
            return copy_;
        }
        switch (fill) {
        case Fill::Default:
            break;
        case Fill::CreateTime:
            last_ = number(seconds_);
            break;
        case Fill::MsgId:
            last_ = number(values_.msgId());
            break;
        case Fill::MediaId:
            mediaId_ = values_.mediaId();
            last_ = mediaId_;
            break;
        }
        return last_;
    }

private:
    template <class Integer> std::string_view number(Integer value) {
        return {number_, std::to_chars(std::begin(number_), std::end(number_), value).ptr};
    }

    ValueSource& values_;
    std::int64_t seconds_;
    char number_[24];
    std::string mediaId_;
    std::string copy_;
    std::string_view last_;
};

// Writes the push as the layout comes, drawing each made-up value where it stands.
class WritingSink {
public:
    WritingSink(std::string& out, ValueSource& values, std::int64_t seconds)
        : out_(out), madeUp_(values, seconds) {}

    void markup(std::string_view text) { out_ += text; }
    void value(const PushElement& element, std::string_view value) {
        appendInForm(out_, element.form, value);
    }
    void madeUp(const PushElement& element, int copy) {
        appendInForm(out_, element.form, madeUp_.next(element.fill, copy));
    }

private:
    std::string& out_;
    MadeUpValues madeUp_;
};

} // namespace

// Lays the plan's text out once: the markup, the given values and the table's values
// escaped in place, with a piece cut wherever a value changes from push to push.
class PlanningSink {
public:
    PlanningSink(std::vector<PushPlan::Piece>& pieces, const PushElement& changing)
        : pieces_(pieces), changing_(changing) {
        pieces_.emplace_back();
    }

    void markup(std::string_view text) { pieces_.back().text += text; }
    void value(const PushElement& element, std::string_view value) {
        if (&element == &changing_) {
            cut(PushPlan::Slot::Changing, element, 0);
        } else {
            appendInForm(pieces_.back().text, element.form, value);
        }
    }
    void madeUp(const PushElement& element, int copy) {
        // Made-up values are digits, the media id's letters, digits, "_" and "-", or hex:
        // nothing to escape, only the CDATA section's ends to write around them.
        const bool cdata = element.form == TextForm::Cdata;
        if (cdata) {
            markup("<![CDATA[");
        }
        cut(PushPlan::Slot::MadeUp, element, copy);
        if (cdata) {
            markup("]]>");
        }
    }

private:
    void cut(PushPlan::Slot slot, const PushElement& element, int copy) {
        auto& piece = pieces_.back();
        piece.slot = slot;
        piece.form = element.form;
        piece.fill = element.fill;
        piece.copy = copy;
        pieces_.emplace_back();
    }

    std::vector<PushPlan::Piece>& pieces_;
    const PushElement& changing_;
};

ComposedFields PushDraft::composeInto(std::string& out, ValueSource& values) const {
    const auto seconds = values.nowSeconds();
    WritingSink sink(out, values, seconds);
    auto fields = layOut(sink);
    fields.seconds = seconds;
    return fields;
}

PushPlan PushDraft::plan(const PushElement& changing) const {
    PushPlan plan;
    PlanningSink sink(plan.pieces_, changing);
    plan.fields_ = layOut(sink);
    plan.toChanges_ = changing.path == "ToUserName";
    plan.fromChanges_ = changing.path == "FromUserName";
    return plan;
}

ComposedFields PushPlan::composeInto(std::string& out, std::string_view changingValue,
                                     ValueSource& values) const {
    ComposedFields fields = fields_;
    fields.seconds = values.nowSeconds();
    if (toChanges_) {
        fields.toUserName = changingValue;
    }
    if (fromChanges_) {
        fields.fromUserName = changingValue;
    }
    MadeUpValues madeUp(values, fields.seconds);
    for (const auto& piece : pieces_) {
        out += piece.text;
        switch (piece.slot) {
        case Slot::End:
            break;
        case Slot::Changing:
            appendInForm(out, piece.form, changingValue);
            break;
        case Slot::MadeUp:
            out += madeUp.next(piece.fill, piece.copy);
            break;
        }
    }
    return fields;
}

} // namespace vantrel::platform
