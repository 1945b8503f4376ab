#pragma once
// One push being put together: a type from the catalogue, the values set for it by
// name, and the bytes the platform would POST.
//
// The layout is the one the platform's captured pushes show: "<xml>" runs straight into
// the first element, as every element that holds others runs into its first child; each
// closing tag ends a line with LF, except the last "</xml>", which ends the body.

#include "platform/push_catalogue.h"
#include "platform/value_source.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

struct ComposedPush {
    std::string xml;          // UTF-8, well-formed whatever the values hold
    std::string toUserName;   // as set, unescaped: the encrypted envelope repeats it
    std::string fromUserName; // the query's openid
    std::int64_t seconds = 0; // the push time, which the query's timestamp also carries
};

// What composeInto says of the push it wrote; the names point into the draft or its type,
// good while the draft is unchanged.
struct ComposedFields {
    std::string_view toUserName;
    std::string_view fromUserName;
    std::int64_t seconds = 0;
};

// A draft's push laid out once for pushes that differ only in the values made up for each
// and in one element's value (a load run's follower): text fixed between the places that
// change, so a push is a few copies rather than a walk through the type's table.
class PushPlan {
public:
    // The push with `changingValue` in the changing element, values drawn in the order
    // and the bytes written exactly as the draft's composeInto would.
    ComposedFields composeInto(std::string& out, std::string_view changingValue,
                               ValueSource& values) const;

private:
    friend class PushDraft;
    friend class PlanningSink;
    enum class Slot : std::uint8_t { End, Changing, MadeUp };
    // Fixed text, then what comes after it.
    struct Piece {
        std::string text;
        Slot slot = Slot::End;
        TextForm form = TextForm::Bare; // Changing: how its value is written
        Fill fill = Fill::Default;      // MadeUp: what is made up
        int copy = 0;                   // MadeUp: which copy of its element
    };
    std::vector<Piece> pieces_;
    ComposedFields fields_;
    bool toChanges_ = false;
    bool fromChanges_ = false;
};

class PushDraft {
public:
    explicit PushDraft(const PushType& type);

    const PushType& type() const { return *type_; }

    // Sets an element by its element name ("Content") or option name ("content"). A name
    // the type does not have is refused rather than appended: the platform never sends
    // an element its documentation does not show, and a mistyped name would otherwise
    // pass unnoticed. Returns why, when refused.
    [[nodiscard]] std::optional<std::string> set(std::string_view name, std::string value);
    // "Name=Value", as --field gives it; the value may itself hold "=".
    [[nodiscard]] std::optional<std::string> setAssignment(std::string_view assignment);

    // Sets an element of this draft's type found once with findElement, reusing the room
    // its last value had: for a value changed push after push.
    void replace(const PushElement& element, std::string_view value);

    // The value set for an element, if any.
    const std::optional<std::string>& valueOf(const PushElement& element) const;

    ComposedPush compose(ValueSource& values) const;
    // The same push appended to `out`, which keeps its room from one push to the next.
    ComposedFields composeInto(std::string& out, ValueSource& values) const;
    // This draft's push laid out with `changing`, an element of its type that holds a value
    // here, left to fill for each push. The plan keeps views of this draft's values: good
    // while they are unchanged (`changing`'s own aside).
    PushPlan plan(const PushElement& changing) const;

private:
    template <class Sink> ComposedFields layOut(Sink& sink) const;

    const PushType* type_;
    std::vector<std::optional<std::string>> values_; // one per element of the type
};

} // namespace vantrel::platform
