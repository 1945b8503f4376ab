#include "platform/delivery.h"

#include "platform/encrypted_reply.h"

namespace vantrel::platform {

std::vector<Delivery> deliverPush(net::HttpClient& client, const OutgoingPush& push,
                                  const net::ExchangeLimits& limits, int deliveries,
                                  const std::function<void(int, const Delivery&)>& afterEach) {
    std::vector<Delivery> made;
    for (int number = 1; number <= deliveries; ++number) {
        const auto started = std::chrono::steady_clock::now();
        Delivery delivery;
        delivery.outcome = client.post(push.address, push.body, limits);
        delivery.latency = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - started);
        made.push_back(std::move(delivery));
        if (afterEach) {
            afterEach(number, made.back());
        }
        // The same push (same MsgId, CreateTime and query) goes again only when this
        // delivery ran out of time; any answer, even an error, ends the exchange.
        if (made.back().outcome.error != net::TransportError::Timeout) {
            break;
        }
    }
    return made;
}

ReplyReading readReply(const std::string& body, const PushEncryption& encryption,
                       const std::string& token) {
    ReplyReading reading;
    reading.xml = body;
    // An empty body or "success" means "no reply" in every mode.
    if (encryption.mode == EncryptionMode::Plain || body.empty() || body == "success") {
        return reading;
    }
    auto opened = openEncryptedReply(body, token, encryption.key, encryption.appId);
    if (opened.opened()) {
        reading.xml = std::move(opened.xml);
        reading.decrypted = true;
    } else if (opened.failure != ReplyOpenFailure::NotEncrypted) {
        reading.finding = "the encrypted reply fails the platform's check: " +
                          std::string(failureName(opened.failure)) +
                          (opened.detail.empty() ? "" : " (" + opened.detail + ")");
    } else if (encryption.mode == EncryptionMode::Safe) {
        // The compatible mode takes a plain reply as well; the safe mode does not.
        reading.finding = "a plain reply in safe mode, where the platform expects an "
                          "encrypted one (Encrypt, MsgSignature, TimeStamp, Nonce)";
    }
    return reading;
}

} // namespace vantrel::platform
