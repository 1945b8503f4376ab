#pragma once
// An HTTPS peer on 127.0.0.1 with a certificate the test made: each connection gets a
// handshake, one request read, the given reply, and the end of the connection. Records
// what arrived and the host name each client sent in its handshake.

#include "test_certificates.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::testing {

class TlsLoopbackServer {
public:
    TlsLoopbackServer(const TestCertificates& certificates, std::string reply);
    ~TlsLoopbackServer();
    TlsLoopbackServer(const TlsLoopbackServer&) = delete;
    TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

    std::uint16_t port() const { return port_; }
    // https://<host>:<port><path>; the server listens on 127.0.0.1 whatever the name.
    std::string url(const std::string& host, const std::string& pathAndQuery = "/") const;
    // Requests that came through a completed handshake, in arrival order.
    std::vector<std::string> requests() const;
    // The name each client asked for in its handshake (SNI), "" when it sent none.
    std::vector<std::string> serverNames() const;
    // For each completed handshake, whether it resumed an earlier session.
    std::vector<bool> resumedHandshakes() const;

private:
    void run();
    void serve(boost::asio::ip::tcp::socket socket);

    std::string reply_;
    boost::asio::ssl::context context_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::string> serverNames_;
    std::vector<bool> resumed_;
    std::thread thread_;
};

} // namespace vantrel::testing
