#include "net/tls_context.h"

#include <openssl/ssl.h>

namespace vantrel::net {

namespace ssl = boost::asio::ssl;

TlsContext::TlsContext(const TlsSettings& settings)
    : settings_(settings), context_(ssl::context::tls_client) {}

std::shared_ptr<const TlsContext> TlsContext::load(const TlsSettings& settings,
                                                   std::string& failure) {
    auto context = std::make_shared<TlsContext>(settings);
    ssl::context& native = context->context_;
    // Older protocol versions are broken and no server still needing them is worth testing.
    SSL_CTX_set_min_proto_version(native.native_handle(), TLS1_2_VERSION);
    if (settings.insecure) {
        native.set_verify_mode(ssl::verify_none);
        return context;
    }
    boost::system::error_code ec;
    native.set_default_verify_paths(ec);
    if (ec) {
        failure =
            "tls: the system's trusted certificates could not be loaded (" + ec.message() + ")";
        return nullptr;
    }
    if (!settings.caFile.empty()) {
        native.load_verify_file(settings.caFile, ec);
        if (ec) {
            failure =
                "tls: CA file '" + settings.caFile + "' could not be loaded (" + ec.message() + ")";
            return nullptr;
        }
    }
    native.set_verify_mode(ssl::verify_peer);
    return context;
}

} // namespace vantrel::net
