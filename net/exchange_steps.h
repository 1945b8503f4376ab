#pragma once
// The steps of one exchange once connected, over any stream that offers the reply
// reader's forms (read_some/write_some with an error_code, expiresAt, timedOut): the
// single exchange's deadline stream and the load engine's coroutine stream run the same
// code, so a reply is sent, read and classified alike by both.

#include "net/http_address.h"
#include "net/reply_reader.h"
#include "net/tls_stream.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::net {

// Where `address` may be reached: its literal, or what the system's resolver finds for
// its name. Name lookup cannot be cut short, so it runs under the resolver's own limits.
// Empty, with the failure in `result`, when the name is not found.
inline std::vector<boost::asio::ip::tcp::endpoint>
findEndpoints(boost::asio::io_context& io, const HttpAddress& address, WireResult& result) {
    namespace asio = boost::asio;
    using tcp = asio::ip::tcp;
    std::vector<tcp::endpoint> endpoints;
    boost::system::error_code ec;
    const auto literal = asio::ip::make_address(address.host, ec);
    if (!ec) {
        endpoints.emplace_back(literal, address.port);
        return endpoints;
    }
    tcp::resolver resolver(io);
    const auto found = resolver.resolve(address.host, std::to_string(address.port),
                                        tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) {
        setFailure(result, TransportError::NameLookup,
                   "resolve: '" + address.host + "' not found (" +
                       (ec ? ec.message() : std::string("no address")) + ")");
        return endpoints;
    }
    for (const auto& entry : found) {
        endpoints.push_back(entry.endpoint());
    }
    return endpoints;
}

// Why a connection to `hostHeader` failed with `ec`; `limit` is the connect time limit.
inline void setConnectFailure(WireResult& result, const boost::system::error_code& ec,
                              const std::string& hostHeader, std::chrono::milliseconds limit) {
    namespace asio = boost::asio;
    if (ec == asio::error::timed_out) {
        setFailure(result, TransportError::Timeout,
                   "connect: " + hostHeader + " did not answer within " + describeLimit(limit));
    } else if (ec == asio::error::connection_reset) {
        setFailure(result, TransportError::ConnectionClosed,
                   "connect: the server reset the connection as soon as it accepted it");
    } else if (ec == asio::error::connection_refused) {
        setFailure(result, TransportError::ConnectionRefused,
                   "connect: " + hostHeader + " refused the connection");
    } else {
        setFailure(result, TransportError::ConnectFailed,
                   "connect: " + hostHeader + " (" + ec.message() + ")");
    }
}

// Writes the request and reads the reply into `result`, the reply's time limit counted
// from the first byte written.
template <class Stream>
void sendAndRead(Stream& stream, std::string_view head, std::string_view body,
                 const ExchangeLimits& limits, WireResult& result) {
    namespace asio = boost::asio;
    const auto replyDeadline = std::chrono::steady_clock::now() + limits.reply;
    stream.expiresAt(replyDeadline);
    const std::array<asio::const_buffer, 2> request{asio::buffer(head), asio::buffer(body)};
    boost::system::error_code ec;
    asio::write(stream, request, ec);
    if (ec && stream.timedOut()) {
        setFailure(result, TransportError::Timeout,
                   "write: the request was not taken within " + describeLimit(limits.reply));
        return;
    }
    // A server may answer before it has read the whole request (a 403 for a body it
    // will not take) and close: that answer is the outcome. A write to a closed
    // connection raises no SIGPIPE: Asio sends with MSG_NOSIGNAL, or sets
    // SO_NOSIGPIPE where there is no such flag.
    ReplyReader<Stream>(stream, limits, replyDeadline, result).read();
    if (ec && result.outcome.error == TransportError::ConnectionClosed) {
        // This side never shuts its sending down, so a broken pipe too means the
        // server's reset came, only that an earlier call already reported it.
        if (ec == asio::error::connection_reset || ec == asio::error::broken_pipe) {
            setFailure(result, TransportError::ConnectionClosed,
                       "write: the server reset the connection before taking the whole request");
        } else {
            setFailure(result, TransportError::Io, "write: " + ec.message());
        }
    }
}

// Shakes hands over `secure`; on failure sets why in `result` and returns false.
template <class Next>
bool shakeHands(TlsStream<Next>& secure, const TlsContext& tls, const std::string& host,
                const std::string& hostHeader, std::chrono::milliseconds limit,
                WireResult& result) {
    namespace asio = boost::asio;
    secure.expiresAt(std::chrono::steady_clock::now() + limit);
    boost::system::error_code ec;
    secure.handshake(host, tls.verifiesPeer(), ec);
    if (!ec) {
        return true;
    }
    std::string reason;
    if (secure.timedOut()) {
        reason = hostHeader + " did not complete it within " + describeLimit(limit);
        setFailure(result, TransportError::Timeout, "tls handshake: " + reason);
        return false;
    }
    if (!secure.verifyFailure().empty()) {
        reason = secure.verifyFailure();
    } else if (isClosedByPeer(ec) || ec == asio::ssl::error::stream_truncated ||
               ec == asio::error::broken_pipe) {
        reason = hostHeader + " closed the connection (" + ec.message() + ")";
    } else if (ec.category() == asio::error::get_ssl_category() &&
               ERR_GET_REASON(static_cast<unsigned long>(ec.value())) ==
                   SSL_R_WRONG_VERSION_NUMBER) {
        // What a plain HTTP server answers to a TLS greeting looks like this.
        reason = hostHeader + " did not answer in TLS; is it plain http:// there? (" +
                 ec.message() + ")";
    } else {
        reason = ec.message();
    }
    setFailure(result, TransportError::Tls, "tls handshake: " + reason);
    return false;
}

} // namespace vantrel::net
