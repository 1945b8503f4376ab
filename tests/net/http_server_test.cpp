// The server's answer-later form, from a raw loopback socket: what a client on the wire
// sees when the handler answers from another thread, or throws.

#include "net/http_server.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vantrel::net;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::string request(const std::string& target, const std::string& body) {
    return "POST " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// A connected socket whose reads give up after 10 s, so a reply that never comes fails
// the test rather than hanging it.
void connectTo(tcp::socket& socket, std::uint16_t port) {
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    const timeval limit{10, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// Reads replies until `count` bodies have come, each as its Content-Length says.
std::vector<std::string> readBodies(tcp::socket& socket, int count) {
    std::vector<std::string> bodies;
    std::string buffer;
    while (static_cast<int>(bodies.size()) < count) {
        const auto headEnd = asio::read_until(socket, asio::dynamic_buffer(buffer), "\r\n\r\n");
        const auto head = buffer.substr(0, headEnd);
        const auto at = head.find("Content-Length: ");
        const auto length = std::stoul(head.substr(at + 16));
        while (buffer.size() < headEnd + length) {
            char more[512];
            const auto got = socket.read_some(asio::buffer(more));
            buffer.append(more, got);
        }
        bodies.push_back(head.substr(0, head.find("\r\n")) + " " + buffer.substr(headEnd, length));
        buffer.erase(0, headEnd + length);
    }
    return bodies;
}

TEST(HttpServerAnswersLater, FromAnotherThreadInOrderAndNothingMoreIsReadMeanwhile) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::pair<std::string, HttpServer::Respond>> waiting;
    std::atomic<int> handed{0};
    HttpServer server(
        HttpServer::AsyncHandler([&](const ServerRequest& request, HttpServer::Respond respond) {
            const std::lock_guard lock(mutex);
            ++handed;
            waiting.emplace_back(request.body, std::move(respond));
            arrived.notify_all();
        }));
    ASSERT_EQ(server.listen("127.0.0.1", 0), "");
    server.start(2);

    asio::io_context io;
    tcp::socket socket(io);
    connectTo(socket, server.port());
    // Two requests pipelined: the second must wait until the first has its reply.
    asio::write(socket, asio::buffer(request("/a", "first") + request("/b", "second")));

    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] { return handed == 1; }));
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // room to read it early
    EXPECT_EQ(handed.load(), 1) << "the second request was handed on before the first's reply";

    lock.lock();
    auto first = std::move(waiting.front().second);
    lock.unlock();
    std::thread([&first] {
        ServerReply reply;
        reply.body = "one";
        first(std::move(reply));
    }).join();

    lock.lock();
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] { return handed == 2; }));
    EXPECT_EQ(waiting.back().first, "second");
    auto second = std::move(waiting.back().second);
    lock.unlock();
    ServerReply reply;
    reply.body = "two";
    second(std::move(reply)); // on this thread, the test's, not the server's

    EXPECT_EQ(readBodies(socket, 2),
              (std::vector<std::string>{"HTTP/1.1 200 OK one", "HTTP/1.1 200 OK two"}));
    server.stop();
}

TEST(HttpServerAnswersLater, AHandlerThatThrowsIsRefusedWithA500AndLoggedByItsStep) {
    std::mutex mutex;
    std::vector<std::string> failures;
    HttpServer server(
        HttpServer::AsyncHandler([](const ServerRequest&, const HttpServer::Respond&) {
            throw std::runtime_error("state locked");
        }));
    server.setFailureLog([&](const std::string& what) {
        const std::lock_guard lock(mutex);
        failures.push_back(what);
    });
    ASSERT_EQ(server.listen("127.0.0.1", 0), "");
    server.start(1);

    asio::io_context io;
    tcp::socket socket(io);
    connectTo(socket, server.port());
    asio::write(socket, asio::buffer(request("/x", "body")));
    const auto bodies = readBodies(socket, 1);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0].rfind("HTTP/1.1 500", 0), 0u) << bodies[0];
    server.stop();
    const std::lock_guard lock(mutex);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "handle /x: state locked");
}

} // namespace
