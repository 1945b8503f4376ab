// A server's answer in the encrypted modes, opened as vantrel-send --platform opens it.
//
// Input: one byte, then the rest. An even byte: the rest is the reply body as received.
// An odd byte: the rest is the text of <Encrypt>, put in a correctly signed envelope, so
// the fuzzer reaches Base64, decryption, padding and the length field without having to
// guess a SHA-1.

#include "fuzz_check.h"
#include "platform/encrypted_reply.h"
#include "platform/signature.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using vantrel::fuzz::require;
using namespace vantrel::platform;

// The test suite's account: the platform's published example.
constexpr char kToken[] = "pamtest";
constexpr char kAppId[] = "wxb11529c136998cb6";

const MessageKey& key() {
    static const MessageKey parsed =
        parseEncodingAesKey("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG").key.value();
    return parsed;
}

std::string signedEnvelope(std::string_view encrypt) {
    const std::string text(encrypt);
    return "<xml><Encrypt>" + text + "</Encrypt><MsgSignature>" +
           messageSignature(kToken, "1409304348", "xxxxxx", text) +
           "</MsgSignature><TimeStamp>1409304348</TimeStamp><Nonce>xxxxxx</Nonce></xml>";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool envelopeGiven = (data[0] & 1) != 0;
    const auto body = envelopeGiven ? signedEnvelope(rest) : std::string(rest);

    const auto opened = openEncryptedReply(body, kToken, key(), kAppId);

    require(opened.opened() == opened.detail.empty(), "a failure and only a failure explains");
    require(opened.opened() || opened.xml.empty(), "nothing is handed out unless opened");
    if (opened.opened()) {
        // Whatever opened seals again and opens to the same text.
        const auto again = openEncryptedReply(
            sealReply(opened.xml, kToken, key(), kAppId, "1", "2", "0123456789abcdef"), kToken,
            key(), kAppId);
        require(again.opened() && again.xml == opened.xml, "sealing and opening round-trips");
    }
    return 0;
}
