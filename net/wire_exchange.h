#pragma once
// One request and its reply over a fresh connection, on an io_context of its own, so
// it can run on whichever thread the caller picks. Touches no client state: the
// caller hands in the bytes to send and takes back the outcome and the cookies.

#include "net/http_address.h"
#include "net/http_client.h"

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::net {

struct WireResult {
    HttpOutcome outcome;
    std::vector<std::string> setCookies; // every Set-Cookie value of the final reply
};

class TlsContext;

// Over TLS when `tls` is given (an https address), plain otherwise. A `cancel` that is
// cancelled ends every wait at once, with TransportError::Cancelled.
WireResult exchangeOnWire(const HttpAddress& address, std::string_view head, std::string_view body,
                          const ExchangeLimits& limits, const TlsContext* tls = nullptr,
                          const Cancellation* cancel = nullptr);

} // namespace vantrel::net
