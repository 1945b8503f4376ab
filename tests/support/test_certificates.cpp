#include "test_certificates.h"

#include <boost/asio/ip/address.hpp>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>

namespace vantrel::testing {

namespace {

struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Certificate = std::unique_ptr<X509, Free>;

void require(bool ok, const char* step) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificates: ") + step + " failed");
    }
}

Key newKey() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    require(key != nullptr, "key generation");
    return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context{};
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Free> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    require(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "extension");
}

// `issuer` null: self-signed.
Certificate newCertificate(const std::string& commonName, EVP_PKEY* key, X509* issuer,
                           long serial) {
    Certificate certificate(X509_new());
    require(certificate != nullptr, "certificate allocation");
    X509* raw = certificate.get();
    X509_set_version(raw, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(raw), serial);
    X509_gmtime_adj(X509_getm_notBefore(raw), -3600);
    X509_gmtime_adj(X509_getm_notAfter(raw), 24 * 3600);
    X509_set_pubkey(raw, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(raw), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(raw, X509_get_subject_name(issuer ? issuer : raw));
    return certificate;
}

void sign(X509* certificate, EVP_PKEY* key) {
    require(X509_sign(certificate, key, EVP_sha256()) > 0, "signing");
}

template <class Write> std::string pem(const Write& write) {
    std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
    require(bio && write(bio.get()) == 1, "PEM encoding");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

} // namespace

TestCertificates makeTestCertificates(const std::string& serverName) {
    const Key caKey = newKey();
    const Certificate ca = newCertificate("vantrel test CA", caKey.get(), nullptr, 1);
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    sign(ca.get(), caKey.get());

    const Key serverKey = newKey();
    const Certificate server = newCertificate(serverName, serverKey.get(), ca.get(), 2);
    addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    boost::system::error_code notAnAddress;
    boost::asio::ip::make_address(serverName, notAnAddress);
    const bool address = !notAnAddress;
    addExtension(server.get(), ca.get(), NID_subject_alt_name,
                 ((address ? "IP:" : "DNS:") + serverName).c_str());
    addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    sign(server.get(), caKey.get());

    return {
        pem([&](BIO* bio) { return PEM_write_bio_X509(bio, ca.get()); }),
        pem([&](BIO* bio) { return PEM_write_bio_X509(bio, server.get()); }),
        pem([&](BIO* bio) {
            return PEM_write_bio_PrivateKey(bio, serverKey.get(), nullptr, nullptr, 0, nullptr,
                                            nullptr);
        }),
    };
}

TempFile::TempFile(const std::string& name, const std::string& contents) {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("vantrel-" + std::to_string(std::random_device()()) + "-" + std::to_string(++counter) +
             "-" + name);
    std::ofstream out(path_, std::ios::binary);
    out << contents;
    require(static_cast<bool>(out), "writing a temporary file");
}

TempFile::~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

} // namespace vantrel::testing
