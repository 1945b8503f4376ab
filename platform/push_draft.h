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

    // The value set for an element, if any.
    const std::optional<std::string>& valueOf(const PushElement& element) const;

    ComposedPush compose(ValueSource& values) const;

private:
    const PushType* type_;
    std::vector<std::optional<std::string>> values_; // one per element of the type
};

} // namespace vantrel::platform
