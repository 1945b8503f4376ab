#pragma once
// A developer's server calling the local platform API in a test, as its SDK would: one
// request per connection on 127.0.0.1, the JSON reply returned.

#include <QJsonDocument>
#include <QJsonObject>

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>

namespace vantrel::testing {

// A port nothing listens on just now, for a server a child process starts on it.
inline std::uint16_t freeLoopbackPort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(
        io, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    return acceptor.local_endpoint().port();
}

inline QJsonObject callLocalApi(std::uint16_t port, const std::string& method,
                                const std::string& target, const QJsonObject& body = {}) {
    const auto bytes = body.isEmpty() ? std::string() : QJsonDocument(body).toJson().toStdString();
    boost::asio::ip::tcp::iostream stream;
    stream.expires_after(std::chrono::seconds(10));
    stream.connect("127.0.0.1", std::to_string(port));
    stream << method << ' ' << target << " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           << "Content-Type: application/json\r\nContent-Length: " << bytes.size()
           << "\r\nConnection: close\r\n\r\n"
           << bytes << std::flush;
    const std::string reply((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
    const auto end = reply.find("\r\n\r\n");
    return QJsonDocument::fromJson(QByteArray::fromStdString(end == std::string::npos
                                                                 ? std::string()
                                                                 : reply.substr(end + 4)))
        .object();
}

// The access_token for `appid` and `secret`, or empty.
inline std::string localApiToken(std::uint16_t port, const std::string& appid,
                                 const std::string& secret) {
    return callLocalApi(port, "GET",
                        "/cgi-bin/token?grant_type=client_credential&appid=" + appid +
                            "&secret=" + secret)
        .value("access_token")
        .toString()
        .toStdString();
}

} // namespace vantrel::testing
