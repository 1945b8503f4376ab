#pragma once
// TLS over a deadline stream: the handshake, the request and the reply pass through the
// stream below, so each keeps that stream's time limit, and the one reply reader reads
// through this as through the plain stream.

#include "net/reply_reader.h"
#include "net/tls_context.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/ssl/verify_context.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <string>

namespace vantrel::net {

// `Next` offers read_some/write_some with an error_code, expiresAt, timedOut, and the
// lowest_layer()/get_executor() Asio's TLS stream asks of what it runs over.
template <class Next> class TlsStream : public ThrowingStreamForms<TlsStream<Next>> {
public:
    TlsStream(Next& next, const TlsContext& context) : next_(next), tls_(next, context.native()) {
        if (context.sessions() != nullptr) {
            context.sessions()->offerTo(tls_.native_handle());
        }
    }
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    void expiresAt(std::chrono::steady_clock::time_point deadline) { next_.expiresAt(deadline); }
    bool timedOut() const { return next_.timedOut(); }

    // Sends the host name (SNI) unless it is an address literal, checks the certificate
    // and that it names `host` when the context verifies, and shakes hands. On failure
    // verifyFailure() says what the check found, if the check was what failed.
    void handshake(const std::string& host, bool verify, boost::system::error_code& ec) {
        namespace ssl = boost::asio::ssl;
        boost::system::error_code notLiteral;
        boost::asio::ip::make_address(host, notLiteral);
        // SSL_set_tlsext_host_name spelled out: the macro casts in the old style.
        if (notLiteral &&
            SSL_ctrl(tls_.native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                     const_cast<char*>(host.c_str())) != 1) {
            ec = {static_cast<int>(::ERR_get_error()), boost::asio::error::get_ssl_category()};
            return;
        }
        if (verify) {
            tls_.set_verify_callback(
                [this, check = ssl::host_name_verification(host),
                 host](bool preverified, ssl::verify_context& context) mutable {
                    return checkPeer(preverified, context, check, host);
                },
                ec);
            if (ec) {
                return;
            }
        }
        tls_.handshake(ssl::stream_base::client, ec);
    }
    const std::string& verifyFailure() const { return verifyFailure_; }

    template <class Buffers>
    std::size_t read_some(const Buffers& buffers, boost::system::error_code& ec) {
        const std::size_t size = tls_.read_some(buffers, ec);
        // Most servers close without TLS's own closing message; for the reading that is
        // the end of the connection like any other.
        if (ec == boost::asio::ssl::error::stream_truncated) {
            ec = boost::asio::error::eof;
        }
        return size;
    }
    // Asio's TLS stream makes a record of the first buffer alone, so a request of head and
    // body would go out as two records in two segments, the second held back until the
    // first is acknowledged. Copied into one, the request is one record.
    template <class Buffers>
    std::size_t write_some(const Buffers& buffers, boost::system::error_code& ec) {
        const std::size_t size = std::min(boost::asio::buffer_size(buffers), kMaxRecordBytes);
        scratch_.resize(size);
        boost::asio::buffer_copy(boost::asio::buffer(scratch_), buffers);
        return tls_.write_some(boost::asio::buffer(scratch_), ec);
    }
    using ThrowingStreamForms<TlsStream<Next>>::read_some;
    using ThrowingStreamForms<TlsStream<Next>>::write_some;

private:
    bool checkPeer(bool preverified, boost::asio::ssl::verify_context& context,
                   boost::asio::ssl::host_name_verification& hostCheck, const std::string& host) {
        if (!preverified) {
            if (verifyFailure_.empty()) {
                const int error = X509_STORE_CTX_get_error(context.native_handle());
                verifyFailure_ = describeCertificateFailure(
                    error, X509_STORE_CTX_get_current_cert(context.native_handle()), host);
            }
            return false;
        }
        if (!hostCheck(preverified, context)) {
            verifyFailure_ = describeCertificateFailure(
                X509_V_OK, X509_STORE_CTX_get_current_cert(context.native_handle()), host);
            return false;
        }
        return true;
    }

    static constexpr std::size_t kMaxRecordBytes = 16u * 1024u;

    Next& next_;
    boost::asio::ssl::stream<Next&> tls_;
    std::string verifyFailure_;
    std::string scratch_;
};

} // namespace vantrel::net
