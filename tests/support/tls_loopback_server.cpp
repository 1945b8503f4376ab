#include "tls_loopback_server.h"

#include "whole_message.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>

#include <openssl/ssl.h>

namespace vantrel::testing {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

TlsLoopbackServer::TlsLoopbackServer(const TestCertificates& certificates, std::string reply)
    : reply_(std::move(reply)), context_(ssl::context::tls_server),
      acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    context_.use_certificate_chain(asio::buffer(certificates.serverCertPem));
    context_.use_private_key(asio::buffer(certificates.serverKeyPem), ssl::context::pem);
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { run(); });
}

TlsLoopbackServer::~TlsLoopbackServer() {
    stopping_ = true;
    // The accept blocks; a connection of our own wakes it to see that we are stopping.
    tcp::socket wake(io_);
    boost::system::error_code ignored;
    wake.connect(acceptor_.local_endpoint(), ignored);
    thread_.join();
}

std::string TlsLoopbackServer::url(const std::string& host, const std::string& pathAndQuery) const {
    return "https://" + host + ":" + std::to_string(port_) + pathAndQuery;
}

std::vector<std::string> TlsLoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> TlsLoopbackServer::serverNames() const {
    std::lock_guard lock(mutex_);
    return serverNames_;
}

std::vector<bool> TlsLoopbackServer::resumedHandshakes() const {
    std::lock_guard lock(mutex_);
    return resumed_;
}

void TlsLoopbackServer::run() {
    while (!stopping_) {
        boost::system::error_code ec;
        tcp::socket socket = acceptor_.accept(ec);
        if (!ec && !stopping_) {
            serve(std::move(socket));
        }
    }
}

void TlsLoopbackServer::serve(tcp::socket socket) {
    ssl::stream<tcp::socket> stream(std::move(socket), context_);
    boost::system::error_code ec;
    stream.handshake(ssl::stream_base::server, ec);
    {
        const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name);
        std::lock_guard lock(mutex_);
        serverNames_.emplace_back(name ? name : "");
    }
    if (ec) {
        return; // the client gave up on the handshake, as it should with a bad certificate
    }
    {
        std::lock_guard lock(mutex_);
        resumed_.push_back(SSL_session_reused(stream.native_handle()) == 1);
    }
    const std::string request = readWholeMessage(stream, ec);
    if (ec) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    asio::write(stream, asio::buffer(reply_), ec);
    stream.next_layer().shutdown(tcp::socket::shutdown_both, ec);
}

} // namespace vantrel::testing
