#pragma once
// The program's one HTTP server: Boost.Beast over Asio, loopback unless told otherwise,
// with the client's style of limits: a body and a header cap, and a time limit on every
// step of a connection (reading a head, reading a body, writing a reply, waiting idle for
// the next request). Every failure names the step it happened in. Requests are handed to
// a handler on the server's own threads; it must be safe to call from several at once. A
// handler may answer at once, or later from any thread: the connection waits for its reply
// and reads nothing more meanwhile.

#include "net/header_list.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::net {

struct ServerRequest {
    std::string method; // "GET", "POST", ...
    std::string target; // path and query as sent
    std::vector<HeaderField> headers;
    std::string body;
    std::string peer; // address:port of the caller

    const std::string* header(std::string_view name) const;
};

struct ServerReply {
    int status = 200;
    std::string contentType = "application/json; encoding=utf-8";
    std::vector<HeaderField> headers; // besides Content-Type and Content-Length
    std::string body;
    // Faults a caller can ask for: wait this long before answering, or close the
    // connection without answering at all.
    std::chrono::milliseconds delay{0};
    bool drop = false;
};

struct ServerLimits {
    std::size_t maxHeaderBytes = 16u * 1024u;
    std::size_t maxBodyBytes = 24u * 1024u * 1024u;
    std::chrono::milliseconds readHead{10'000}; // from the first byte of a request on
    std::chrono::milliseconds readBody{30'000};
    std::chrono::milliseconds write{10'000};
    std::chrono::milliseconds idle{60'000}; // between requests on a kept connection
};

// A PEM certificate chain and its key, for https.
struct ServerTls {
    std::string certificateFile;
    std::string keyFile;
};

class HttpServer {
public:
    using Handler = std::function<ServerReply(const ServerRequest&)>;
    // Takes the reply, once, from any thread.
    using Respond = std::function<void(ServerReply)>;
    // Hands the request on; the reply goes to `respond`, now or later. The request lives
    // only as long as the call. A handler that throws has not answered.
    using AsyncHandler = std::function<void(const ServerRequest&, Respond respond)>;
    // A request that never reached the handler, or a reply that never left: what
    // happened, beginning with its step ("read head: ...", "write: ...").
    using FailureLog = std::function<void(const std::string& what)>;
    // What a request the server refuses by itself (too large, malformed) gets, by status.
    using RefusalReply = std::function<ServerReply(int status, const std::string& why)>;

    HttpServer(Handler handler, ServerLimits limits = {});
    HttpServer(AsyncHandler handler, ServerLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void setFailureLog(FailureLog log);
    void setRefusalReply(RefusalReply reply);
    // Empty, or why the certificate or key cannot be used. Before listen().
    std::string useTls(const ServerTls& tls);

    // Binds `host` (an address literal) and `port` (0: any free one); empty, or why not.
    std::string listen(const std::string& host, std::uint16_t port);
    std::uint16_t port() const;
    bool usesTls() const;

    // Serves on `threads` threads of its own until stop().
    void start(int threads = 2);
    // Closes the listener and every connection, and waits for the threads. Replies handed
    // to a `respond` afterwards are dropped; none may come once the server is destroyed.
    void stop();
    // Runs `task` on one of the server's threads after what is already waiting there: the
    // requests read so far are handled first. Dropped once the server is stopped.
    void post(std::function<void()> task);

    struct State; // shared with the connections

private:
    std::shared_ptr<State> state_;
};

// Where a server is told to listen: "HOST:PORT", "[V6]:PORT" or ":PORT" (loopback); false
// when it is none of them. PORT 0 is any free port.
bool readListenAddress(const std::string& text, std::string& host, std::uint16_t& port);

} // namespace vantrel::net
