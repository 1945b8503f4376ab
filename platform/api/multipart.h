#pragma once
// multipart/form-data as an SDK uploads a file (RFC 7578): a bounded parser of our own,
// since the body comes from outside. Parts are views into the body.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform::api {

struct FormPart {
    std::string name;     // from Content-Disposition
    std::string filename; // empty when the part is not a file
    std::string contentType;
    std::string_view data;
};

inline constexpr std::size_t kMaxFormParts = 16;
inline constexpr std::size_t kMaxPartHeadBytes = 4096;

// The boundary named by a Content-Type header, or nullopt when it is not
// multipart/form-data with a usable boundary (1 to 70 characters).
std::optional<std::string> formBoundary(std::string_view contentType);

struct FormParse {
    std::vector<FormPart> parts;
    std::string error; // empty: the body was whole
};

// Parts up to the closing boundary; an error names what was broken.
FormParse parseForm(std::string_view body, std::string_view boundary);

} // namespace vantrel::platform::api
