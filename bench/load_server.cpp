// A small keep-alive HTTP server on 127.0.0.1 for the load benchmark: every request gets
// "success", the answer a server gives a push it does not reply to. Prints its port, then
// serves until stdin closes. Given a certificate and its key (PEM files), it serves HTTPS
// instead, for measuring the client over TLS.
//
//   load_server THREADS [CERTIFICATE KEY]

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

template <class Stream> class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    template <class... Args>
    explicit Session(Args&&... args) : stream_(std::forward<Args>(args)...) {
        reply_.version(11);
        reply_.result(http::status::ok);
        reply_.set(http::field::content_type, "text/plain");
        reply_.body() = "success";
        reply_.prepare_payload();
    }

    void start() {
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            read();
        } else {
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (!ec) {
                                            self->read();
                                        }
                                    });
        }
    }

private:
    void read() {
        request_ = {};
        http::async_read(stream_, buffer_, request_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             if (!ec) {
                                 self->answer();
                             }
                         });
    }

    void answer() {
        reply_.keep_alive(request_.keep_alive());
        http::async_write(stream_, reply_,
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                              if (!ec && self->request_.keep_alive()) {
                                  self->read();
                              }
                          });
    }

    Stream stream_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    http::response<http::string_body> reply_;
};

void accept(tcp::acceptor& acceptor, ssl::context* tls) {
    acceptor.async_accept(
        asio::make_strand(acceptor.get_executor()),
        [&acceptor, tls](beast::error_code ec, tcp::socket socket) {
            if (!ec) {
                socket.set_option(tcp::no_delay(true), ec);
                if (tls) {
                    std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                        std::move(socket), *tls)
                        ->start();
                } else {
                    std::make_shared<Session<beast::tcp_stream>>(std::move(socket))->start();
                }
            }
            accept(acceptor, tls);
        });
}

} // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    std::optional<ssl::context> tls;
    if (argc > 3) {
        tls.emplace(ssl::context::tls_server);
        tls->use_certificate_chain_file(argv[2]);
        tls->use_private_key_file(argv[3], ssl::context::pem);
    }
    asio::io_context io(threads);
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    std::cout << acceptor.local_endpoint().port() << std::endl;
    accept(acceptor, tls ? &*tls : nullptr);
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
