#include "net/http_server.h"

#include "net/ascii_text.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace vantrel::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

const std::string* ServerRequest::header(std::string_view name) const {
    for (const auto& field : headers) {
        if (ascii::equalsIgnoringCase(field.name, name)) {
            return &field.value;
        }
    }
    return nullptr;
}

struct HttpServer::State {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::optional<asio::ssl::context> tls;
    AsyncHandler handler;
    ServerLimits limits;
    FailureLog failureLog;
    RefusalReply refusalReply;
    std::vector<std::thread> threads;

    void fail(const std::string& what) const {
        if (failureLog) {
            failureLog(what);
        }
    }
    ServerReply refusal(int status, const std::string& why) const {
        if (refusalReply) {
            return refusalReply(status, why);
        }
        ServerReply reply;
        reply.status = status;
        reply.contentType = "text/plain";
        reply.body = why;
        return reply;
    }
};

namespace {

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

template <class Stream> class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    template <class... Arguments>
    Session(HttpServer::State& state, std::string peer, Arguments&&... arguments)
        : state_(state), stream_(std::forward<Arguments>(arguments)...),
          timer_(stream_.get_executor()), peer_(std::move(peer)) {}

    void start() {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            lowest().expires_after(state_.limits.readHead);
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec) {
                                            self->state_.fail("TLS handshake with " + self->peer_ +
                                                              ": " + ec.message());
                                            return self->close();
                                        }
                                        self->readHead();
                                    });
        } else {
            readHead();
        }
    }

private:
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

    void readHead() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(state_.limits.maxHeaderBytes));
        parser_->body_limit(state_.limits.maxBodyBytes);
        lowest().expires_after(served_ == 0 ? state_.limits.readHead : state_.limits.idle);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](
                                    beast::error_code ec, std::size_t) { self->onHead(ec); });
    }

    void onHead(beast::error_code ec) {
        if (ec) {
            const bool quiet = ec == http::error::end_of_stream ||
                               ec == asio::error::operation_aborted ||
                               (ec == beast::error::timeout && served_ > 0 && buffer_.size() == 0);
            if (!quiet) {
                state_.fail("read head from " + peer_ + ": " + ec.message());
                if (ec == http::error::body_limit) {
                    return refuse(413, "request body larger than " +
                                           std::to_string(state_.limits.maxBodyBytes) + " bytes");
                }
                if (ec == http::error::header_limit) {
                    return refuse(431, "request head larger than " +
                                           std::to_string(state_.limits.maxHeaderBytes) + " bytes");
                }
                if (ec != beast::error::timeout && ec != http::error::partial_message) {
                    return refuse(400, "malformed request head: " + ec.message());
                }
            }
            return close();
        }
        const auto& head = parser_->get();
        if (head[http::field::expect] == "100-continue") {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            lowest().expires_after(state_.limits.write);
            asio::async_write(
                stream_, asio::buffer(kContinue),
                [self = this->shared_from_this()](beast::error_code writeEc, std::size_t) {
                    if (writeEc) {
                        self->state_.fail("write 100 Continue to " + self->peer_ + ": " +
                                          writeEc.message());
                        return self->close();
                    }
                    self->readBody();
                });
            return;
        }
        readBody();
    }

    void readBody() {
        // A small request usually arrives whole with its head: what is buffered already is
        // parsed here rather than through another read operation and its queued completion.
        parser_->eager(true);
        while (!parser_->is_done() && buffer_.size() > 0) {
            beast::error_code ec;
            const auto used = parser_->put(buffer_.data(), ec);
            buffer_.consume(used);
            if (ec == http::error::need_more) {
                break;
            }
            if (ec) {
                return onBody(ec);
            }
            if (used == 0) {
                break;
            }
        }
        if (parser_->is_done()) {
            return onBody({});
        }
        lowest().expires_after(state_.limits.readBody);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             self->onBody(ec);
                         });
    }

    void onBody(beast::error_code ec) {
        if (ec) {
            state_.fail("read body from " + peer_ + ": " + ec.message());
            if (ec == http::error::body_limit) {
                return refuse(413, "request body larger than " +
                                       std::to_string(state_.limits.maxBodyBytes) + " bytes");
            }
            if (ec != beast::error::timeout && ec != http::error::partial_message &&
                ec != http::error::end_of_stream) {
                return refuse(400, "malformed request body: " + ec.message());
            }
            return close();
        }
        auto message = parser_->release();
        keepAlive_ = message.keep_alive();
        ServerRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        for (const auto& field : message) {
            request.headers.push_back(
                {std::string(field.name_string()), std::string(field.value())});
        }
        request.body = std::move(message.body());
        request.peer = peer_;
        // On the connection's strand: at once when the handler answers before it returns,
        // queued there when another thread answers later.
        auto respond = [self = this->shared_from_this()](ServerReply reply) {
            asio::dispatch(
                self->stream_.get_executor(),
                [self, reply = std::move(reply)]() mutable { self->answer(std::move(reply)); });
        };
        try {
            state_.handler(request, std::move(respond));
        } catch (const std::exception& error) {
            state_.fail("handle " + request.target + ": " + error.what());
            answer(state_.refusal(500, "internal error"));
        }
    }

    void answer(ServerReply reply) {
        ++served_;
        if (reply.drop) {
            return close();
        }
        if (reply.delay.count() > 0) {
            timer_.expires_after(reply.delay);
            timer_.async_wait([self = this->shared_from_this(),
                               reply = std::move(reply)](beast::error_code waitEc) mutable {
                if (!waitEc) {
                    self->write(std::move(reply));
                }
            });
            return;
        }
        write(std::move(reply));
    }

    void refuse(int status, const std::string& why) {
        keepAlive_ = false;
        write(state_.refusal(status, why));
    }

    // One reply in flight per connection: the next request is read only once it is
    // written, so the session's own response object serves every reply.
    void write(ServerReply reply) {
        response_ = {};
        response_.version(11);
        response_.result(static_cast<unsigned>(reply.status));
        response_.set(http::field::content_type, reply.contentType);
        for (const auto& field : reply.headers) {
            response_.insert(field.name, field.value);
        }
        response_.body() = std::move(reply.body);
        response_.keep_alive(keepAlive_);
        response_.prepare_payload();
        lowest().expires_after(state_.limits.write);
        http::async_write(stream_, response_,
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) {
                                  self->state_.fail("write reply to " + self->peer_ + ": " +
                                                    ec.message());
                                  return self->close();
                              }
                              if (!self->keepAlive_) {
                                  return self->close();
                              }
                              self->readHead();
                          });
    }

    void close() {
        beast::error_code ignored;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        lowest().close();
    }

    HttpServer::State& state_;
    Stream stream_;
    asio::steady_timer timer_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    bool keepAlive_ = true;
    std::size_t served_ = 0;
};

void accept(HttpServer::State& state) {
    state.acceptor.async_accept(
        asio::make_strand(state.io), [&state](beast::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted) {
                return;
            }
            if (ec) {
                state.fail("accept: " + ec.message());
            } else {
                beast::error_code endpointEc;
                const auto remote = socket.remote_endpoint(endpointEc);
                const std::string peer =
                    endpointEc ? std::string("?")
                               : remote.address().to_string() + ":" + std::to_string(remote.port());
                if (state.tls) {
                    std::make_shared<Session<TlsStream>>(state, peer, std::move(socket), *state.tls)
                        ->start();
                } else {
                    std::make_shared<Session<PlainStream>>(state, peer, std::move(socket))->start();
                }
            }
            accept(state);
        });
}

} // namespace

HttpServer::HttpServer(Handler handler, ServerLimits limits)
    : HttpServer(AsyncHandler([handler = std::move(handler)](const ServerRequest& request,
                                                             const Respond& respond) {
                     respond(handler(request));
                 }),
                 limits) {}

HttpServer::HttpServer(AsyncHandler handler, ServerLimits limits)
    : state_(std::make_shared<State>()) {
    state_->handler = std::move(handler);
    state_->limits = limits;
}

HttpServer::~HttpServer() {
    stop();
}

void HttpServer::setFailureLog(FailureLog log) {
    state_->failureLog = std::move(log);
}
void HttpServer::setRefusalReply(RefusalReply reply) {
    state_->refusalReply = std::move(reply);
}

std::string HttpServer::useTls(const ServerTls& tls) {
    asio::ssl::context context(asio::ssl::context::tls_server);
    context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                        asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                        asio::ssl::context::no_tlsv1_1);
    beast::error_code ec;
    context.use_certificate_chain_file(tls.certificateFile, ec);
    if (ec) {
        return "certificate " + tls.certificateFile + ": " + ec.message();
    }
    context.use_private_key_file(tls.keyFile, asio::ssl::context::pem, ec);
    if (ec) {
        return "key " + tls.keyFile + ": " + ec.message();
    }
    state_->tls.emplace(std::move(context));
    return {};
}

std::string HttpServer::listen(const std::string& host, std::uint16_t port) {
    beast::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (ec) {
        return "listen: " + host + " is not an address: " + ec.message();
    }
    const tcp::endpoint endpoint(address, port);
    auto& acceptor = state_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
        acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    }
    if (!ec) {
        acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        beast::error_code ignored;
        acceptor.close(ignored);
        return "listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
    }
    return {};
}

std::uint16_t HttpServer::port() const {
    beast::error_code ec;
    const auto endpoint = state_->acceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

bool HttpServer::usesTls() const {
    return state_->tls.has_value();
}

void HttpServer::start(int threads) {
    accept(*state_);
    for (int i = 0; i < std::max(threads, 1); ++i) {
        state_->threads.emplace_back([state = state_] { state->io.run(); });
    }
}

void HttpServer::stop() {
    if (!state_) {
        return;
    }
    state_->io.stop();
    for (auto& thread : state_->threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    state_->threads.clear();
}

void HttpServer::post(std::function<void()> task) {
    asio::post(state_->io, std::move(task));
}

bool readListenAddress(const std::string& text, std::string& host, std::uint16_t& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (host.empty()) {
        host = "127.0.0.1";
    }
    const auto* begin = text.data() + colon + 1;
    const auto* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(begin, end, port);
    return ec == std::errc() && stop == end && begin != end;
}

} // namespace vantrel::net
