#pragma once
// The API service on the HTTP server: what `vantrel-api` runs, and what the window and
// scenarios start from code to run beside a conversation.

#include "net/http_server.h"
#include "platform/api/api_service.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::platform::api {

struct ApiServerOptions {
    std::string host = "127.0.0.1"; // loopback unless the user says otherwise
    std::uint16_t port = 0;         // 0: any free port
    // Every call runs under the state's one lock on its one SQLite connection, so a second
    // thread only hands calls back and forth: on two cores beside a client it served a third
    // fewer calls (bench_api). Nothing on the thread blocks: slow replies are timers and the
    // platform's own pushes have a thread of their own.
    int threads = 1;
    std::optional<net::ServerTls> tls;
    net::ServerLimits limits;
};

class ApiServer {
public:
    explicit ApiServer(ApiService& service);
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // Failures of connections that never became calls ("read head from ...: ...").
    void setFailureLog(net::HttpServer::FailureLog log);
    // Empty, or why it cannot serve.
    std::string start(const ApiServerOptions& options);
    void stop();
    // What an SDK takes as its API base, e.g. "http://127.0.0.1:41234".
    std::string baseUrl() const;

private:
    ApiService& service_;
    net::HttpServer::FailureLog failureLog_;
    std::unique_ptr<net::HttpServer> server_;
    ApiService::Later later_; // onto server_'s threads
    std::string host_;
};

bool isLoopback(const std::string& host);

} // namespace vantrel::platform::api
