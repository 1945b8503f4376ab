#pragma once
// What every https connection of a client shares: the certificates it trusts and
// whether it checks them at all. Built once, then used by one connection at a time.

#include "net/http_client.h"
#include "net/tls_session_cache.h"

#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>

#include <openssl/types.h>

namespace vantrel::net {

// Why a certificate check failed, cause first: OpenSSL's verify error `error` for the
// certificate `certificate`, or (error 0) that it does not name `host`, with the names
// it does carry.
std::string describeCertificateFailure(int error, X509* certificate, const std::string& host);

class TlsContext {
public:
    enum class Sessions {
        Fresh,   // every connection a full handshake, as the single exchange makes one
        Resumed, // each connection offers the newest session (many connections, one server)
    };

    // Nothing, and why, when the CA file cannot be used.
    static std::shared_ptr<const TlsContext> load(const TlsSettings& settings, std::string& failure,
                                                  Sessions sessions = Sessions::Fresh);

    explicit TlsContext(const TlsSettings& settings);

    const TlsSettings& settings() const { return settings_; }
    bool verifiesPeer() const { return !settings_.insecure; }
    // Connections take the context by reference; OpenSSL shares it between them safely.
    boost::asio::ssl::context& native() const { return context_; }
    // Null unless sessions are resumed.
    const TlsSessionCache* sessions() const { return sessions_.get(); }

private:
    TlsSettings settings_;
    mutable boost::asio::ssl::context context_;
    std::unique_ptr<TlsSessionCache> sessions_; // after the context: it is freed first
};

} // namespace vantrel::net
