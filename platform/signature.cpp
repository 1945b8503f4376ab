#include "platform/signature.h"

#include <QByteArray>
#include <QDateTime>
#include <QRandomGenerator>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

namespace vantrel::platform {

namespace {

std::string signedPart(const SignedQuery& signedQuery) {
    return "signature=" + signedQuery.signature + "&timestamp=" + signedQuery.timestamp +
           "&nonce=" + signedQuery.nonce;
}

} // namespace

void Signer::ContextFree::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

void Signer::ContextFree::operator()(evp_md_st* digest) const {
    EVP_MD_free(digest);
}

Signer::Signer() : sha1_(EVP_MD_fetch(nullptr, "SHA1", nullptr)), context_(EVP_MD_CTX_new()) {
    if (!sha1_ || !context_) {
        // Only a broken OpenSSL installation gets here; no signature is better than a wrong one.
        throw std::runtime_error("OpenSSL could not set up SHA-1");
    }
}

Signer::~Signer() = default;
Signer::Signer(Signer&&) noexcept = default;
Signer& Signer::operator=(Signer&&) noexcept = default;

std::string_view Signer::signature(std::string_view token, std::string_view timestamp,
                                   std::string_view nonce) {
    std::string_view parts[] = {token, timestamp, nonce};
    return sortedDigest(parts, 3);
}

std::string_view Signer::messageSignature(std::string_view token, std::string_view timestamp,
                                          std::string_view nonce, std::string_view encrypt) {
    std::string_view parts[] = {token, timestamp, nonce, encrypt};
    return sortedDigest(parts, 4);
}

// Lower-case hex SHA-1 of the texts sorted as byte strings and joined: both of the
// platform's signatures are this with three or four parts.
std::string_view Signer::sortedDigest(std::string_view* parts, std::size_t count) {
    std::sort(parts, parts + count);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    bool done = EVP_DigestInit_ex2(context_.get(), sha1_.get(), nullptr) == 1;
    for (std::size_t i = 0; i < count; ++i) {
        done = done && EVP_DigestUpdate(context_.get(), parts[i].data(), parts[i].size()) == 1;
    }
    done = done && EVP_DigestFinal_ex(context_.get(), digest, &length) == 1 &&
           2 * length == sizeof hex_;
    if (!done) {
        // Only a broken OpenSSL installation gets here; no signature is better than a wrong one.
        throw std::runtime_error("OpenSSL could not compute SHA-1");
    }
    constexpr char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        hex_[2 * i] = kHex[digest[i] >> 4];
        hex_[2 * i + 1] = kHex[digest[i] & 0x0f];
    }
    return {hex_, sizeof hex_};
}

void appendQueryValue(std::string& out, std::string_view openid) {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : openid) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        }
    }
}

std::string platformSignature(const std::string& token, const std::string& timestamp,
                              const std::string& nonce) {
    return std::string(Signer().signature(token, timestamp, nonce));
}

std::string messageSignature(const std::string& token, const std::string& timestamp,
                             const std::string& nonce, const std::string& encrypt) {
    return std::string(Signer().messageSignature(token, timestamp, nonce, encrypt));
}

SignedQuery signQuery(const std::string& token, const std::string& timestamp,
                      const std::string& nonce) {
    return {timestamp, nonce, platformSignature(token, timestamp, nonce)};
}

SignedQuery freshSignedQuery(const std::string& token) {
    return signQuery(token, std::to_string(QDateTime::currentSecsSinceEpoch()),
                     nonceFrom(QRandomGenerator::system()->generate64()));
}

std::string nonceFrom(std::uint64_t random) {
    // The platform's nonces are 32-bit numbers of 9 or 10 digits.
    constexpr std::uint64_t kLowest = 100'000'000;
    constexpr std::uint64_t kPast = std::uint64_t{1} << 32;
    return std::to_string(kLowest + random % (kPast - kLowest));
}

std::string freshEchostr() {
    // The platform's echostr is a number of 19 or 20 digits, often past 2^63: a server that
    // parses it as a signed 64-bit number fails the handshake in production, so here too.
    constexpr std::uint64_t kLowest = 1'000'000'000'000'000'000;
    const auto random = QRandomGenerator::system()->generate64();
    return std::to_string(kLowest + random % (~std::uint64_t{0} - kLowest + 1));
}

std::string appendQuery(const std::string& url, const std::string& query) {
    if (url.find('?') == std::string::npos) {
        return url + "?" + query;
    }
    // "http://host/wx?" already ends where a parameter begins.
    if (url.back() == '?' || url.back() == '&') {
        return url + query;
    }
    return url + "&" + query;
}

std::string signedMessageAddress(const std::string& url, const SignedQuery& signedQuery,
                                 const std::string& openid) {
    // OpenIDs are URL-safe; encoding only matters for a hand-typed odd one, which must
    // not break the request line.
    const auto encoded = QByteArray(openid.data(), static_cast<qsizetype>(openid.size()))
                             .toPercentEncoding()
                             .toStdString();
    return appendQuery(url, signedPart(signedQuery) + "&openid=" + encoded);
}

std::string encryptedMessageAddress(const std::string& url, const SignedQuery& signedQuery,
                                    const std::string& openid, const std::string& msgSignature) {
    return signedMessageAddress(url, signedQuery, openid) +
           "&encrypt_type=aes&msg_signature=" + msgSignature;
}

std::string verificationAddress(const std::string& url, const SignedQuery& signedQuery,
                                const std::string& echostr) {
    // The handshake's own order, unlike a push's.
    return appendQuery(url, "signature=" + signedQuery.signature + "&echostr=" + echostr +
                                "&timestamp=" + signedQuery.timestamp +
                                "&nonce=" + signedQuery.nonce);
}

} // namespace vantrel::platform
