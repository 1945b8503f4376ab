#pragma once
// A scripted HTTP peer on 127.0.0.1, port chosen by the system. Each accepted
// connection is handed to the script, which reads and answers with raw bytes, so
// tests can make a server misbehave in exactly the way they need.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

namespace vantrel::testing {

class LoopbackConnection {
public:
    LoopbackConnection(boost::asio::ip::tcp::socket socket, const std::atomic<bool>& stopping,
                       std::function<void(const std::string&)> record);

    // Reads one request: headers up to the empty line, then Content-Length body bytes.
    // Returns what arrived (possibly partial) when the peer closes or the server stops.
    std::string readRequest(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads up to the end of the request's head only, leaving its body unread, as a
    // server that answers before taking the body does.
    std::string readHead(std::chrono::milliseconds limit = std::chrono::seconds(10));
    bool send(const std::string& bytes);
    void close();
    // Ends the connection with a reset (RST) instead of an orderly close.
    void reset();
    // Holds the connection open, answering nothing, until `limit` passes or the server stops.
    void stall(std::chrono::milliseconds limit);
    bool stopping() const { return stopping_.load(); }

private:
    // Reads until `size` of what came says how long the message is and that much came.
    std::string readMessage(std::chrono::milliseconds limit,
                            const std::function<std::size_t(const std::string&)>& size);

    boost::asio::ip::tcp::socket socket_;
    const std::atomic<bool>& stopping_;
    std::function<void(const std::string&)> record_;
    std::string pending_;
};

class LoopbackServer {
public:
    using Script = std::function<void(LoopbackConnection&)>;
    // One connection's script at a time, the others waiting to be accepted; or each on a
    // thread of its own as soon as it comes.
    enum class Serving { OneAtATime, Concurrently };

    explicit LoopbackServer(Script script, Serving serving = Serving::OneAtATime);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Reads the request, sends `raw`, closes.
    static LoopbackServer replying(std::string raw);

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& pathAndQuery = "/") const;
    // Every request read through readRequest(), in arrival order.
    std::vector<std::string> requests() const;
    std::size_t connections() const { return connections_.load(); }

private:
    void run();
    void serve(boost::asio::ip::tcp::socket socket);

    Script script_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    Serving serving_;
    std::vector<std::thread> servingThreads_; // run()'s own, joined after it
    std::thread thread_;
};

// A closed port: nothing listens there for the test's lifetime (bound, never listening).
class RefusingPort {
public:
    RefusingPort();
    std::uint16_t port() const { return port_; }

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_;
    std::uint16_t port_ = 0;
};

} // namespace vantrel::testing
