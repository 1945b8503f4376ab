#pragma once
// Turns a server's reply body into the text the result area shows.

#include <string>

namespace vantrel {

// Valid UTF-8 (four-byte sequences included) is converted to the system code page,
// unrepresentable characters becoming the code page's default character. A body that
// is not valid UTF-8 is shown as it stands, read in the system code page.
std::string decodeReplyForDisplay(const std::string& body);

} // namespace vantrel
