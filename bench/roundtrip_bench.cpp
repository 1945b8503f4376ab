// One POST round trip on loopback: our client beside a minimal raw-socket client that
// sends the same bytes and reads the same reply, against one fast server, in one run;
// then the same over HTTPS, our client beside a bare OpenSSL client, each making a new
// connection and a full handshake with certificate checks every time.

#include "net/http_client.h"

#include "test_certificates.h"
#include "tls_loopback_server.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <benchmark/benchmark.h>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

const std::string kPath = "/wx?token=bench";

// A push message of the usual size.
const std::string kBody =
    "<xml>\r\n<ToUserName><![CDATA[gh_0123456789ab]]></ToUserName>\r\n"
    "<FromUserName><![CDATA[oUpF8uMuAJO_M2pxb1Q9zNjWeS6o]]></FromUserName>\r\n"
    "<CreateTime>12345678</CreateTime>\r\n<MsgType><![CDATA[text]]></MsgType>\r\n"
    "<Content><![CDATA[hello]]></Content>\r\n<MsgId>1234567890123456</MsgId>\r\n</xml>";

const std::string kReplyBody = "<xml><ToUserName><![CDATA[oUpF8uMuAJO_M2pxb1Q9zNjWeS6o]]>"
                               "</ToUserName><Content><![CDATA[reply]]></Content></xml>";

std::size_t contentLength(const std::string& head) {
    const auto at = head.find("Content-Length: ");
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
}

// Blocking accept-read-reply-close on one thread: nothing polls, so the server's share
// of each round trip is the same for both clients.
class FastServer {
public:
    FastServer() : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { serve(); });
    }
    ~FastServer() {
        stopping_ = true;
        tcp::socket wake(io_);
        boost::system::error_code ignored;
        wake.connect(acceptor_.local_endpoint(), ignored);
        thread_.join();
    }
    FastServer(const FastServer&) = delete;
    FastServer& operator=(const FastServer&) = delete;

    std::uint16_t port() const { return port_; }

private:
    void serve() {
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                  std::to_string(kReplyBody.size()) + "\r\n\r\n" + kReplyBody;
        std::string request;
        while (!stopping_) {
            boost::system::error_code ec;
            tcp::socket socket = acceptor_.accept(ec);
            if (ec || stopping_) {
                continue;
            }
            request.clear();
            const auto headSize =
                asio::read_until(socket, asio::dynamic_buffer(request), "\r\n\r\n", ec);
            if (ec) {
                continue;
            }
            const std::size_t total = headSize + contentLength(request.substr(0, headSize));
            if (request.size() < total) {
                asio::read(socket, asio::dynamic_buffer(request),
                           asio::transfer_exactly(total - request.size()), ec);
            }
            asio::write(socket, asio::buffer(reply), ec);
            socket.shutdown(tcp::socket::shutdown_both, ec);
        }
    }

    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

FastServer& server() {
    static FastServer instance;
    return instance;
}

void BM_RoundTrip_HttpClient(benchmark::State& state) {
    const std::string address = "http://127.0.0.1:" + std::to_string(server().port()) + kPath;
    vantrel::net::HttpClient client;
    client.request().accept = "text/javascript";
    client.request().contentType = "application/xml";
    client.request().contentEncoding = "utf-8";
    for (auto _ : state) {
        const auto outcome = client.post(address, kBody);
        if (!outcome.isReply() || outcome.body != kReplyBody) {
            state.SkipWithError(("exchange failed: " + outcome.reason).c_str());
            break;
        }
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(BM_RoundTrip_HttpClient)->Unit(benchmark::kMicrosecond);

// The least any client must do: connect, write the request in one go, read the head,
// then the body by its length. Plain blocking socket calls through Asio, the socket
// layer our client uses too, and no time limits.
void BM_RoundTrip_RawSocket(benchmark::State& state) {
    const auto port = server().port();
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    asio::io_context io;
    std::string reply;
    for (auto _ : state) {
        const std::string request =
            "POST " + kPath +
            " HTTP/1.0\r\nConnection: keep-alive\r\nContent-Encoding: utf-8\r\n"
            "Content-Type: application/xml\r\nContent-Length: " +
            std::to_string(kBody.size()) + "\r\nHost: 127.0.0.1:" + std::to_string(port) +
            "\r\nAccept: text/javascript\r\n"
            "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
        tcp::socket socket(io);
        boost::system::error_code ec;
        socket.connect(endpoint, ec);
        const std::array<asio::const_buffer, 2> out{asio::buffer(request), asio::buffer(kBody)};
        asio::write(socket, out, ec);
        reply.clear();
        const auto headSize = asio::read_until(socket, asio::dynamic_buffer(reply), "\r\n\r\n", ec);
        const std::size_t total = headSize + contentLength(reply.substr(0, headSize));
        if (!ec && reply.size() < total) {
            asio::read(socket, asio::dynamic_buffer(reply),
                       asio::transfer_exactly(total - reply.size()), ec);
        }
        if (ec || reply.compare(0, 12, "HTTP/1.1 200") != 0 ||
            reply.substr(headSize) != kReplyBody) {
            state.SkipWithError(("raw exchange failed: " + ec.message()).c_str());
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_RoundTrip_RawSocket)->Unit(benchmark::kMicrosecond);

// The HTTPS server: one thread, blocking, handshake-read-reply-close, with a certificate
// for 127.0.0.1 from a CA both clients are told to trust.
struct HttpsSetup {
    vantrel::testing::TestCertificates certificates =
        vantrel::testing::makeTestCertificates("127.0.0.1");
    vantrel::testing::TempFile caFile{"bench-ca.pem", certificates.caPem};
    vantrel::testing::TlsLoopbackServer server{
        certificates, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                          std::to_string(kReplyBody.size()) + "\r\n\r\n" + kReplyBody};
};

HttpsSetup& https() {
    static HttpsSetup instance;
    return instance;
}

void BM_HttpsRoundTrip_HttpClient(benchmark::State& state) {
    const std::string address =
        "https://127.0.0.1:" + std::to_string(https().server.port()) + kPath;
    vantrel::net::HttpClient client;
    client.request().style = vantrel::net::RequestStyle::Platform;
    client.tls().enabled = true;
    client.tls().caFile = https().caFile.path();
    for (auto _ : state) {
        const auto outcome = client.post(address, kBody);
        if (!outcome.isReply() || outcome.body != kReplyBody) {
            state.SkipWithError(("exchange failed: " + outcome.reason).c_str());
            break;
        }
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(BM_HttpsRoundTrip_HttpClient)->Unit(benchmark::kMicrosecond);

// The least an HTTPS client must do with OpenSSL itself: one context made before the
// loop with the same trust (system store and CA file) and TLS 1.2 or later, then per
// request a blocking connect, SSL_connect checking chain and address, one write of the
// request, reads up to the end of the body by its length. No time limits.
void BM_HttpsRoundTrip_RawOpenSsl(benchmark::State& state) {
    const auto port = https().server.port();
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(context);
    SSL_CTX_load_verify_locations(context, https().caFile.path().c_str(), nullptr);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    const std::string request = "POST " + kPath +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nContent-Type: text/xml\r\nConnection: keep-alive\r\n"
                                "Content-Length: " +
                                std::to_string(kBody.size()) + "\r\n\r\n" + kBody;
    asio::io_context io;
    std::string reply;
    char chunk[4096];
    for (auto _ : state) {
        tcp::socket socket(io);
        boost::system::error_code ec;
        socket.connect(endpoint, ec);
        SSL* ssl = SSL_new(context);
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), "127.0.0.1");
        SSL_set_fd(ssl, socket.native_handle());
        bool ok = !ec && SSL_connect(ssl) == 1 &&
                  SSL_write(ssl, request.data(), static_cast<int>(request.size())) ==
                      static_cast<int>(request.size());
        reply.clear();
        std::size_t total = std::string::npos;
        while (ok && (total == std::string::npos || reply.size() < total)) {
            const int size = SSL_read(ssl, chunk, sizeof chunk);
            if (size <= 0) {
                ok = false;
                break;
            }
            reply.append(chunk, static_cast<std::size_t>(size));
            const auto headEnd = reply.find("\r\n\r\n");
            if (total == std::string::npos && headEnd != std::string::npos) {
                total = headEnd + 4 + contentLength(reply.substr(0, headEnd + 4));
            }
        }
        SSL_free(ssl);
        if (!ok || reply.compare(0, 12, "HTTP/1.1 200") != 0 ||
            reply.substr(reply.size() - kReplyBody.size()) != kReplyBody) {
            state.SkipWithError("raw https exchange failed");
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
    SSL_CTX_free(context);
}
BENCHMARK(BM_HttpsRoundTrip_RawOpenSsl)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
