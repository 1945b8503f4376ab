#pragma once
// Many pushes at once against one server: an asynchronous engine on a pool of threads,
// each connection a coroutine that sends a request, reads the reply through the same
// reading and classification as a single exchange, and keeps the connection while the
// server does. Nothing is kept per request: each outcome goes to the caller's sink.

#include "net/http_client.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace vantrel::net {

// One request of the run, its buffers kept from one request to the next.
struct LoadRequest {
    // What follows the run's address in this request's target, e.g. the query's
    // parameters after an address ending in "?"; no "#".
    std::string query;
    std::string body;
};

struct LoadOptions {
    // Requests per second, each with its scheduled start i / rate, latency counted from
    // there (open loop). 0: each connection sends its next request when the last reply
    // came, latency counted from the send (closed loop).
    double rate = 0;
    std::chrono::milliseconds duration{1000};
    int connections = 1;
    int threads = 1;
    ExchangeLimits limits;
    RequestSettings request; // the platform's style: HTTP/1.1, its headers
    TlsSettings tls;         // https:// is refused unless enabled
};

// Writes request `index` of the run over the last one the connection sent. Each connection
// gets a maker of its own and calls it from one thread at a time, so a maker needs no
// locking.
using LoadRequestMaker = std::function<void(std::uint64_t index, LoadRequest& request)>;

// Each finished request: its index, its outcome and its latency. Called from any of the
// engine's threads, at the same time from several.
using LoadSink = std::function<void(std::uint64_t index, const HttpOutcome& outcome,
                                    std::chrono::microseconds latency)>;

// Error set: the run could not start.
struct LoadTotals : TransportFailure {
    // Requests whose outcome reached the sink. Open loop, one that found no connection
    // free within the reply's time limit of its scheduled start is not sent but counted
    // as timed out, as the platform would have given up on it.
    std::uint64_t sent = 0;
    std::uint64_t connectionsOpened = 0; // connect attempts, reopened ones included
    std::chrono::microseconds elapsed{};
};

// Runs until the duration is over (open loop: until every scheduled request has its
// outcome) or `stop` turns true. A closed loop's clock (its duration and `elapsed`) starts
// once every connection has opened or failed to, a failure being its first request's
// outcome, and no connection closes before the last reply of the run; an open loop's
// connections open as their requests come due. Every request goes to `address` followed
// by its query: the address is read once, and each request's head written from it.
LoadTotals runLoad(const std::string& address, const LoadOptions& options,
                   const std::function<LoadRequestMaker()>& makerPerConnection,
                   const LoadSink& sink, const std::atomic<bool>* stop = nullptr);

// Whether the connection may carry the next request after this outcome: a complete
// reply that neither asked to close (Connection: close, HTTP/1.0 without keep-alive) nor
// ended its body by closing.
bool keepsConnectionAfter(const HttpOutcome& outcome);

} // namespace vantrel::net
