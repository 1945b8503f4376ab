#pragma once
// Session resumption for a client that opens many connections to one server: the newest
// session the server handed out is offered on the next handshake, which then skips the
// key exchange and the certificate check, as wrk and browsers do. Shared by every
// connection of a run, on any thread.

#include <openssl/ssl.h>

#include <mutex>

namespace vantrel::net {

class TlsSessionCache {
public:
    // Keeps the sessions `context`'s connections are given, from now on.
    explicit TlsSessionCache(SSL_CTX* context);
    ~TlsSessionCache();
    TlsSessionCache(const TlsSessionCache&) = delete;
    TlsSessionCache& operator=(const TlsSessionCache&) = delete;

    // Before `connection`'s handshake: offers the newest session, if there is one.
    void offerTo(SSL* connection) const;

private:
    static int keepNewSession(SSL* connection, SSL_SESSION* session);

    SSL_CTX* context_;
    mutable std::mutex mutex_;
    SSL_SESSION* newest_ = nullptr;
};

} // namespace vantrel::net
