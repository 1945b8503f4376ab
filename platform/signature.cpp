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

// Lower-case hex SHA-1 of the texts sorted as byte strings and joined: both of the
// platform's signatures are this with three or four parts.
template <std::size_t N> std::string sortedDigest(std::array<std::string, N> parts) {
    std::sort(parts.begin(), parts.end());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    bool done = context && EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) == 1;
    for (const auto& part : parts) {
        done = done && EVP_DigestUpdate(context.get(), part.data(), part.size()) == 1;
    }
    done = done && EVP_DigestFinal_ex(context.get(), digest, &length) == 1;
    if (!done) {
        // Only a broken OpenSSL installation gets here; no signature is better than a wrong one.
        throw std::runtime_error("OpenSSL could not compute SHA-1");
    }
    constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0f]);
    }
    return hex;
}

std::string signedPart(const SignedQuery& signedQuery) {
    return "signature=" + signedQuery.signature + "&timestamp=" + signedQuery.timestamp +
           "&nonce=" + signedQuery.nonce;
}

} // namespace

std::string platformSignature(const std::string& token, const std::string& timestamp,
                              const std::string& nonce) {
    return sortedDigest(std::array<std::string, 3>{token, timestamp, nonce});
}

std::string messageSignature(const std::string& token, const std::string& timestamp,
                             const std::string& nonce, const std::string& encrypt) {
    return sortedDigest(std::array<std::string, 4>{token, timestamp, nonce, encrypt});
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
