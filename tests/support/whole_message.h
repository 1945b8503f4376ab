#pragma once
// Reading one whole HTTP message off a blocking stream the plain way a simple peer does:
// up to the empty line, then as many body bytes as the head declares.

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::testing {

// The Content-Length the head declares, as these peers' own messages spell it; 0 if none.
inline std::size_t declaredContentLength(std::string_view head) {
    constexpr std::string_view kField = "\r\nContent-Length: ";
    const auto at = head.find(kField);
    return at == std::string_view::npos
               ? 0
               : static_cast<std::size_t>(std::stoul(std::string(head.substr(at + kField.size()))));
}

// The head and body as they came; whatever arrived when `ec` is set.
template <class Stream>
std::string readWholeMessage(Stream& stream, boost::system::error_code& ec) {
    namespace asio = boost::asio;
    std::string message;
    const std::size_t headSize =
        asio::read_until(stream, asio::dynamic_buffer(message), "\r\n\r\n", ec);
    if (ec) {
        return message;
    }
    const std::size_t total =
        headSize + declaredContentLength(std::string_view(message).substr(0, headSize));
    if (message.size() < total) {
        asio::read(stream, asio::dynamic_buffer(message),
                   asio::transfer_exactly(total - message.size()), ec);
    }
    return message;
}

} // namespace vantrel::testing
