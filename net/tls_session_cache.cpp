#include "net/tls_session_cache.h"

#include <openssl/ssl.h>

namespace vantrel::net {

namespace {

// Where a context keeps its cache, for the callback that only has the connection.
int cacheSlot() {
    static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

} // namespace

TlsSessionCache::TlsSessionCache(SSL_CTX* context) : context_(context) {
    SSL_CTX_set_ex_data(context_, cacheSlot(), this);
    // OpenSSL's own client cache is never consulted by a client: the session is offered
    // by hand, so only the callback's copy is kept.
    SSL_CTX_set_session_cache_mode(context_,
                                   SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    // TLS 1.3 hands sessions out after the handshake, when the reply is read; TLS 1.2 at
    // its end. The callback sees both.
    SSL_CTX_sess_set_new_cb(context_, &TlsSessionCache::keepNewSession);
}

TlsSessionCache::~TlsSessionCache() {
    SSL_CTX_sess_set_new_cb(context_, nullptr);
    SSL_CTX_set_ex_data(context_, cacheSlot(), nullptr);
    SSL_SESSION_free(newest_);
}

void TlsSessionCache::offerTo(SSL* connection) const {
    std::lock_guard lock(mutex_);
    if (newest_ != nullptr) {
        SSL_set_session(connection, newest_); // takes its own reference
    }
}

int TlsSessionCache::keepNewSession(SSL* connection, SSL_SESSION* session) {
    auto* cache = static_cast<TlsSessionCache*>(
        SSL_CTX_get_ex_data(SSL_get_SSL_CTX(connection), cacheSlot()));
    if (cache == nullptr || SSL_SESSION_is_resumable(session) != 1) {
        return 0;
    }
    // A copy: OpenSSL marks the connection's own session unusable when the connection ends
    // without TLS's closing message, as a run's connections end when the server closes.
    SSL_SESSION* copy = SSL_SESSION_dup(session);
    if (copy == nullptr) {
        return 0;
    }
    std::lock_guard lock(cache->mutex_);
    SSL_SESSION_free(cache->newest_);
    cache->newest_ = copy;
    return 0; // the connection's session stays OpenSSL's
}

} // namespace vantrel::net
