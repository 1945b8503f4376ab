#include "platform/signature.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <array>

namespace vantrel::platform {

namespace {

QByteArray bytesOf(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string randomDigits(int count) {
    auto* random = QRandomGenerator::system();
    std::string digits;
    digits.reserve(static_cast<std::size_t>(count));
    // A leading zero would be dropped by servers that parse the value as a number.
    digits.push_back(static_cast<char>('1' + random->bounded(9)));
    while (static_cast<int>(digits.size()) < count) {
        digits.push_back(static_cast<char>('0' + random->bounded(10)));
    }
    return digits;
}

std::string signedPart(const SignedQuery& signedQuery) {
    return "signature=" + signedQuery.signature + "&timestamp=" + signedQuery.timestamp +
           "&nonce=" + signedQuery.nonce;
}

} // namespace

std::string platformSignature(const std::string& token, const std::string& timestamp,
                              const std::string& nonce) {
    std::array<std::string, 3> parts{token, timestamp, nonce};
    std::sort(parts.begin(), parts.end());
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const auto& part : parts) {
        hash.addData(bytesOf(part));
    }
    return hash.result().toHex().toStdString();
}

SignedQuery signQuery(const std::string& token, const std::string& timestamp,
                      const std::string& nonce) {
    return {timestamp, nonce, platformSignature(token, timestamp, nonce)};
}

SignedQuery freshSignedQuery(const std::string& token) {
    return signQuery(token, std::to_string(QDateTime::currentSecsSinceEpoch()), randomDigits(10));
}

std::string freshEchostr() {
    return randomDigits(19);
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

std::string verificationAddress(const std::string& url, const SignedQuery& signedQuery,
                                const std::string& echostr) {
    return appendQuery(url, signedPart(signedQuery) + "&echostr=" + echostr);
}

} // namespace vantrel::platform
