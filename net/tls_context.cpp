#include "net/tls_context.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace vantrel::net {

namespace {

// The DNS names of the subject alternative names, else the common name.
std::string namesOf(X509* certificate) {
    std::string names;
    const auto add = [&names](const unsigned char* data, int length) {
        names +=
            (names.empty() ? "'" : ", '") +
            std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)) +
            "'";
    };
    auto* alternatives = static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    if (alternatives != nullptr) {
        for (int i = 0; i < sk_GENERAL_NAME_num(alternatives); ++i) {
            const auto* name = sk_GENERAL_NAME_value(alternatives, i);
            if (name->type == GEN_DNS) {
                add(ASN1_STRING_get0_data(name->d.dNSName), ASN1_STRING_length(name->d.dNSName));
            } else if (name->type == GEN_IPADD) {
                names += std::string(names.empty() ? "" : ", ") + "an IP address";
            }
        }
        GENERAL_NAMES_free(alternatives);
    }
    if (names.empty()) {
        const auto* subject = X509_get_subject_name(certificate);
        const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
        if (at >= 0) {
            const auto* common = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at));
            add(ASN1_STRING_get0_data(common), ASN1_STRING_length(common));
        }
    }
    return names.empty() ? "no name" : names;
}

} // namespace

std::string describeCertificateFailure(int error, X509* certificate, const std::string& host) {
    if (error == X509_V_OK) {
        return "host name mismatch: the certificate is for " +
               (certificate != nullptr ? namesOf(certificate) : std::string("another name")) +
               ", not for '" + host + "'";
    }
    switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return std::string("certificate not signed by a trusted CA (") +
               X509_verify_cert_error_string(error) + ")";
    default:
        return std::string("certificate verify failed: ") + X509_verify_cert_error_string(error);
    }
}

namespace ssl = boost::asio::ssl;

TlsContext::TlsContext(const TlsSettings& settings)
    : settings_(settings), context_(ssl::context::tls_client) {}

std::shared_ptr<const TlsContext> TlsContext::load(const TlsSettings& settings,
                                                   std::string& failure, Sessions sessions) {
    auto context = std::make_shared<TlsContext>(settings);
    ssl::context& native = context->context_;
    // Older protocol versions are broken and no server still needing them is worth testing.
    SSL_CTX_set_min_proto_version(native.native_handle(), TLS1_2_VERSION);
    if (sessions == Sessions::Resumed) {
        context->sessions_ = std::make_unique<TlsSessionCache>(native.native_handle());
    }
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
