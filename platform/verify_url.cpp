#include "platform/verify_url.h"

#include "platform/signature.h"

namespace vantrel::platform {

namespace {

Handshake shakeHands(net::HttpClient& client, const std::string& url, const std::string& token,
                     bool forge, const net::ExchangeLimits& limits,
                     const std::function<void(const std::string&)>& beforeEach) {
    Handshake handshake;
    handshake.echostr = freshEchostr();
    handshake.address = verificationAddress(url, freshSignedQuery(token), handshake.echostr);
    if (forge) {
        handshake.address = forgeSignatures(handshake.address);
    }
    if (beforeEach) {
        beforeEach(handshake.address);
    }
    handshake.delivery = deliverOnce(client, handshake.address, nullptr, limits);
    return handshake;
}

} // namespace

UrlVerification verifyUrl(net::HttpClient& client, const std::string& url, const std::string& token,
                          const net::ExchangeLimits& limits,
                          const std::function<void(const std::string&)>& beforeEach,
                          const std::function<void(const UrlVerification&)>& afterEach) {
    const auto heard = [&afterEach](const UrlVerification& soFar) {
        if (afterEach) {
            afterEach(soFar);
        }
    };
    UrlVerification verification;
    verification.genuine = shakeHands(client, url, token, false, limits, beforeEach);
    const auto& outcome = verification.genuine.delivery.outcome;
    if (outcome.isReply()) {
        verification.echo = judgeHandshake(outcome.body, verification.genuine.echostr);
    }
    heard(verification);
    if (verification.echo != HandshakeVerdict::Echoed) {
        return verification;
    }
    verification.forged = shakeHands(client, url, token, true, limits, beforeEach);
    const auto& forged = verification.forged->delivery.outcome;
    verification.forgedVerdict =
        judgeForgedHandshake({forged.isReply(), forged.body}, verification.forged->echostr);
    heard(verification);
    return verification;
}

} // namespace vantrel::platform
