#pragma once
// Reading a reply's status line the tolerant way: the code is the second word when
// that word is a number, else -1, and the reply is still read. The HTTP parser only
// ever sees a well-formed stand-in line that frames the body the same way.

#include <string>
#include <string_view>

namespace vantrel::net {

struct StatusLine {
    int code = -1;       // -1 when the line holds no number where the code belongs
    std::string version; // "HTTP/1.0", "HTTP/1.1", ...; empty when not of that form
};

StatusLine parseStatusLine(std::string_view line);
// The version parseStatusLine reads, without taking the rest apart.
std::string_view statusLineVersion(std::string_view line);

// Whether the line is what HTTP allows: "HTTP/x.y", one space, a code of exactly three
// digits, then the end or a space and the reason. The tolerant reading above takes
// "HTTP/1.1 0200 OK" as 200; a client that judges a server for CI must not.
bool isWellFormedStatusLine(std::string_view line);

// 1xx replies other than 101 announce the real reply; they and their headers are skipped.
bool isInterimStatus(int code);

// "HTTP/x.y NNN " CR LF for the parser: the real version and code when well formed,
// else HTTP/1.0 and a code that allows a body. No reason: the parser would keep a copy of
// one, allocated for every reply, and the reply's own status line is kept apart anyway.
void appendFramingStatusLine(std::string& out, const StatusLine& status);

} // namespace vantrel::net
