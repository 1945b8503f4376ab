#include "loopback_server.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cctype>

namespace vantrel::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

// Polling keeps the server stoppable at any moment without cross-thread socket calls.
constexpr auto kPollInterval = 2ms;

std::size_t contentLength(const std::string& head) {
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) {
        return 0;
    }
    return static_cast<std::size_t>(std::stoul(head.substr(at + 17)));
}

} // namespace

LoopbackConnection::LoopbackConnection(tcp::socket socket, const std::atomic<bool>& stopping,
                                       std::function<void(const std::string&)> record)
    : socket_(std::move(socket)), stopping_(stopping), record_(std::move(record)) {
    socket_.non_blocking(true);
}

std::string LoopbackConnection::readRequest(std::chrono::milliseconds limit) {
    const std::string data = readMessage(limit, [](const std::string& received) {
        const auto end = received.find("\r\n\r\n");
        return end == std::string::npos ? end
                                        : end + 4 + contentLength(received.substr(0, end + 2));
    });
    record_(data);
    return data;
}

std::string LoopbackConnection::readHead(std::chrono::milliseconds limit) {
    return readMessage(limit, [](const std::string& received) {
        const auto end = received.find("\r\n\r\n");
        return end == std::string::npos ? end : end + 4;
    });
}

std::string
LoopbackConnection::readMessage(std::chrono::milliseconds limit,
                                const std::function<std::size_t(const std::string&)>& size) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string data = std::move(pending_);
    pending_.clear();
    char chunk[4096];
    while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
        const std::size_t wanted = size(data);
        if (wanted != std::string::npos && data.size() >= wanted) {
            pending_ = data.substr(wanted);
            data.resize(wanted);
            break;
        }
        boost::system::error_code ec;
        const auto n = socket_.read_some(asio::buffer(chunk), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) {
            std::this_thread::sleep_for(kPollInterval);
            continue;
        }
        if (ec) {
            break;
        }
        data.append(chunk, n);
    }
    return data;
}

bool LoopbackConnection::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size() && !stopping_) {
        boost::system::error_code ec;
        sent += socket_.write_some(asio::buffer(bytes.data() + sent, bytes.size() - sent), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) {
            std::this_thread::sleep_for(kPollInterval);
            continue;
        }
        if (ec) {
            return false;
        }
    }
    return sent == bytes.size();
}

void LoopbackConnection::close() {
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

void LoopbackConnection::reset() {
    boost::system::error_code ignored;
    socket_.set_option(tcp::socket::linger(true, 0), ignored);
    socket_.close(ignored);
}

void LoopbackConnection::stall(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPollInterval);
    }
}

LoopbackServer::LoopbackServer(Script script, Serving serving)
    : script_(std::move(script)),
      acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    port_ = acceptor_.local_endpoint().port();
    acceptor_.non_blocking(true);
    serving_ = serving;
    thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer() {
    stopping_ = true;
    thread_.join();
    for (auto& serving : servingThreads_) {
        serving.join();
    }
}

LoopbackServer LoopbackServer::replying(std::string raw) {
    return LoopbackServer([raw = std::move(raw)](LoopbackConnection& connection) {
        connection.readRequest();
        connection.send(raw);
        connection.close();
    });
}

std::string LoopbackServer::url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

std::vector<std::string> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackServer::run() {
    while (!stopping_) {
        boost::system::error_code ec;
        tcp::socket socket = acceptor_.accept(ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) {
            std::this_thread::sleep_for(kPollInterval);
            continue;
        }
        if (ec) {
            continue;
        }
        ++connections_;
        if (serving_ == Serving::Concurrently) {
            servingThreads_.emplace_back(
                [this, socket = std::move(socket)]() mutable { serve(std::move(socket)); });
        } else {
            serve(std::move(socket));
        }
    }
}

void LoopbackServer::serve(tcp::socket socket) {
    LoopbackConnection connection(std::move(socket), stopping_, [this](const std::string& r) {
        std::lock_guard lock(mutex_);
        requests_.push_back(r);
    });
    script_(connection);
    connection.close();
}

RefusingPort::RefusingPort() : socket_(io_) {
    socket_.open(tcp::v4());
    socket_.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    port_ = socket_.local_endpoint().port();
}

} // namespace vantrel::testing
