#pragma once
// A request's own headers in the order they go out, editable the way a person writes
// them on a command line: "Name: value" adds the header or replaces its value in place,
// "Name:" removes it. Names compare without regard to case, as HTTP compares them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::net {

// One header line of a request or a reply, the name spelt as it was written.
struct HeaderField {
    std::string name;
    std::string value;
    bool operator==(const HeaderField&) const = default;
};

class HeaderList {
public:
    HeaderList() = default;
    HeaderList(std::initializer_list<HeaderField> fields) : fields_(fields) {}

    // Applies one edit: a replaced header keeps its place and takes the name as written
    // in the edit. On refusal says why and leaves the list as it was. Host and
    // Content-Length are refused: they follow from the address and the body.
    std::optional<std::string> edit(std::string_view line);

    void set(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    const std::string* find(std::string_view name) const;

    const std::vector<HeaderField>& fields() const { return fields_; }
    bool operator==(const HeaderList&) const = default;

private:
    std::vector<HeaderField> fields_;
};

// RFC 9110 token characters: what a header name may consist of.
bool isHeaderName(std::string_view name);
// A value with a line break would end the header early and let the rest pass for
// headers of its own; a tab is ordinary header white space.
bool fitsOnOneHeaderLine(std::string_view value);

} // namespace vantrel::net
