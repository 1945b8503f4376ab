#include "platform/delivery.h"

#include "platform/reply_elements.h"
#include "platform/user_text.h"

#include <array>
#include <cstdio>

namespace vantrel::platform {

std::string millisecondsText(std::chrono::microseconds latency) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f ms",
                  static_cast<double>(latency.count()) / 1000.0);
    return text.data();
}

Delivery deliverOnce(net::HttpClient& client, const std::string& address, const std::string* body,
                     const net::ExchangeLimits& limits) {
    const auto started = std::chrono::steady_clock::now();
    Delivery delivery;
    delivery.outcome =
        body != nullptr ? client.post(address, *body, limits) : client.get(address, limits);
    delivery.latency = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    return delivery;
}

std::vector<Delivery> deliverPush(net::HttpClient& client, const OutgoingPush& push,
                                  const net::ExchangeLimits& limits, int deliveries,
                                  const std::function<void(int, const Delivery&)>& afterEach) {
    std::vector<Delivery> made;
    for (int number = 1; number <= deliveries; ++number) {
        made.push_back(deliverOnce(client, push.address, &push.body, limits));
        if (afterEach) {
            afterEach(number, made.back());
        }
        // The same push (same MsgId, CreateTime and query) goes again only when this
        // delivery ran out of time; any answer, even an error, ends the exchange, and so
        // does a cancel.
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
    if (encryption.mode == EncryptionMode::Plain || isNoReply(body)) {
        return reading;
    }
    auto opened = openEncryptedReply(body, token, encryption.key, encryption.appId);
    reading.opened = opened;
    if (opened.opened()) {
        reading.xml = std::move(opened.xml);
        reading.decrypted = true;
    } else if (opened.failure != ReplyOpenFailure::NotEncrypted) {
        reading.finding =
            opened.detail.empty()
                ? translated("Delivery", "the encrypted reply fails the platform's check: %1")(
                      failureName(opened.failure))
                : translated("Delivery", "the encrypted reply fails the platform's check: %1 (%2)")(
                      failureName(opened.failure), opened.detail);
    } else if (encryption.mode == EncryptionMode::Safe) {
        // The compatible mode takes a plain reply as well; the safe mode does not.
        reading.finding = translated("Delivery", "a plain reply in safe mode, where the platform "
                                                 "expects an encrypted one (Encrypt, "
                                                 "MsgSignature, TimeStamp, Nonce)")();
    }
    return reading;
}

} // namespace vantrel::platform
