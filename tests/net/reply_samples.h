#pragma once
// Replies as servers send them, well-formed and not, read by the reply tests on a socket
// and in memory; the HTTP fuzz target starts from the same bytes (fuzz/seed_replies.cpp).

#include <cstddef>
#include <string>
#include <vector>

namespace vantrel::testing {

// The body cap the samples are read with, so the caps' rows are small.
inline constexpr std::size_t kSampleBodyCap = 16;

inline const std::vector<std::string>& replySamples() {
    static const std::vector<std::string> samples = {
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
        "HTTP/1.0 200 OK\r\n\r\nuntil the end",
        "HTTP/1.1 204 No Content\r\n\r\n",
        "HTTP/1.1 abc OK\r\nContent-Length: 4\r\n\r\noops",
        "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 1\r\n\r\nx",
        "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n12345678901234567",
        "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort",
        "HTTP/1.1 200 OK\r\n\x01: x\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Le",
        "HTTP/1.1 200 OK\r\nSet-Cookie: s=1; Path=/\r\nSet-Cookie: t=2\r\nContent-Length: "
        "2\r\n\r\nok",
        "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 100\r\n\r\npartial",
        "garbage",
        "",
        // Line ends of LF alone, or mixed; empty lines before the status line.
        "HTTP/1.1 200 OK\nContent-Length: 5\n\nhello",
        "HTTP/1.1 200 OK\r\nContent-Length: 5\n\r\nhello",
        "HTTP/1.1 100 Continue\n\nHTTP/1.1 200 OK\nContent-Length: 2\r\n\nok",
        "\r\n\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno",
        "\r\n\r\n",
        "\r\n\rHTTP/1.1 200 OK\r\n\r\n",
        "HTTP/1.1 200 OK\nBad Line\n\n",
        // Error bodies over the cap are cut, not refused.
        "HTTP/1.1 500 Oops\r\nContent-Length: 99999999999\r\n\r\n12345678901234567",
        "HTTP/1.0 500 Oops\r\n\r\n1234567890123456",
        "HTTP/1.1 503 Busy\nTransfer-Encoding: chunked\n\n11\r\n12345678901234567\r\n0\r\n\r\n",
    };
    return samples;
}

} // namespace vantrel::testing
