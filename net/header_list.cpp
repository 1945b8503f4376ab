#include "net/header_list.h"

#include "net/ascii_text.h"

#include <algorithm>

namespace vantrel::net {

bool isHeaderName(std::string_view name) {
    constexpr std::string_view kTokenMarks = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::all_of(name.begin(), name.end(), [&](char c) {
        return ascii::isAlnum(c) || kTokenMarks.find(c) != std::string_view::npos;
    });
}

bool fitsOnOneHeaderLine(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
}

std::optional<std::string> HeaderList::edit(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return "header '" + std::string(line) + "': no ':' between name and value";
    }
    const std::string_view name = line.substr(0, colon);
    if (!isHeaderName(name)) {
        return "header '" + std::string(line) + "': '" + std::string(name) +
               "' is not a header name";
    }
    if (ascii::equalsIgnoringCase(name, "Host") ||
        ascii::equalsIgnoringCase(name, "Content-Length")) {
        return "header '" + std::string(name) +
               "': set by the client from the address and the body";
    }
    const std::string_view value = ascii::trim(line.substr(colon + 1));
    if (!fitsOnOneHeaderLine(value)) {
        return "header '" + std::string(name) + "': the value holds a line break";
    }
    if (value.empty()) {
        remove(name);
    } else {
        set(name, value);
    }
    return std::nullopt;
}

void HeaderList::set(std::string_view name, std::string_view value) {
    const auto found = std::find_if(fields_.begin(), fields_.end(), [&](const HeaderField& field) {
        return ascii::equalsIgnoringCase(field.name, name);
    });
    if (found == fields_.end()) {
        fields_.push_back({std::string(name), std::string(value)});
        return;
    }
    // The name as last written: a person who retypes it expects to see it so on the wire.
    found->name = name;
    found->value = value;
    // A name listed twice would otherwise keep its older value on the wire.
    fields_.erase(std::remove_if(std::next(found), fields_.end(),
                                 [&](const HeaderField& field) {
                                     return ascii::equalsIgnoringCase(field.name, name);
                                 }),
                  fields_.end());
}

void HeaderList::remove(std::string_view name) {
    std::erase_if(fields_, [&](const HeaderField& field) {
        return ascii::equalsIgnoringCase(field.name, name);
    });
}

const std::string* HeaderList::find(std::string_view name) const {
    const auto found = std::find_if(fields_.begin(), fields_.end(), [&](const HeaderField& field) {
        return ascii::equalsIgnoringCase(field.name, name);
    });
    return found == fields_.end() ? nullptr : &found->value;
}

} // namespace vantrel::net
