// A small keep-alive HTTP server on 127.0.0.1 for the load benchmark: every request gets
// "success", the answer a server gives a push it does not reply to. Prints its port, then
// serves until stdin closes.
//
//   load_server THREADS

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

class Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(tcp::socket socket) : stream_(std::move(socket)) {
        reply_.version(11);
        reply_.result(http::status::ok);
        reply_.set(http::field::content_type, "text/plain");
        reply_.body() = "success";
        reply_.prepare_payload();
    }

    void read() {
        request_ = {};
        http::async_read(stream_, buffer_, request_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (!ec) {
                                 self->answer();
                             }
                         });
    }

private:
    void answer() {
        reply_.keep_alive(request_.keep_alive());
        http::async_write(stream_, reply_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (!ec && self->request_.keep_alive()) {
                                  self->read();
                              }
                          });
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    http::response<http::string_body> reply_;
};

void accept(tcp::acceptor& acceptor) {
    acceptor.async_accept(asio::make_strand(acceptor.get_executor()),
                          [&acceptor](beast::error_code ec, tcp::socket socket) {
                              if (!ec) {
                                  socket.set_option(tcp::no_delay(true), ec);
                                  std::make_shared<Session>(std::move(socket))->read();
                              }
                              accept(acceptor);
                          });
}

} // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    asio::io_context io(threads);
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    std::cout << acceptor.local_endpoint().port() << std::endl;
    accept(acceptor);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&io] { io.run(); });
    }
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    io.stop();
    for (auto& thread : pool) {
        thread.join();
    }
    return 0;
}
