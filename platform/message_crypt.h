#pragma once
// The encrypted modes' cipher: AES-256-CBC with the key from EncodingAESKey and the
// key's first 16 bytes as IV. The plain text is 16 random bytes, the message length as
// 4 bytes big-endian, the message and the appid, padded PKCS#7-style to a multiple of
// 32 bytes (not AES's 16); the cipher text travels as Base64.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct evp_cipher_ctx_st;

namespace vantrel::platform {

struct MessageKey {
    std::array<unsigned char, 32> bytes{};
};

struct KeyParse {
    std::optional<MessageKey> key;
    std::string error; // UTF-8, names what is wrong, when there is no key
};

// An EncodingAESKey is 43 characters of A-Z a-z 0-9 + /; the key is its Base64 decoding
// with "=" appended.
KeyParse parseEncodingAesKey(std::string_view encodingAesKey);

// Base64 of the encrypted text. `randomPrefix` must be 16 bytes.
std::string encryptMessage(std::string_view message, std::string_view appId,
                           std::string_view randomPrefix, const MessageKey& key);

// encryptMessage for message after message under one key: the cipher context with its
// key schedule and the buffers kept from one to the next.
class MessageCipher {
public:
    explicit MessageCipher(const MessageKey& key);
    ~MessageCipher();
    MessageCipher(const MessageCipher&) = delete;
    MessageCipher& operator=(const MessageCipher&) = delete;
    MessageCipher(MessageCipher&&) noexcept;
    MessageCipher& operator=(MessageCipher&&) noexcept;

    // Replaces `base64` with the Base64 of the encrypted text, as encryptMessage gives it.
    void encrypt(std::string_view message, std::string_view appId, std::string_view randomPrefix,
                 std::string& base64);

private:
    struct ContextFree {
        void operator()(evp_cipher_ctx_st* context) const;
    };
    std::unique_ptr<evp_cipher_ctx_st, ContextFree> context_;
    MessageKey key_;
    std::string plain_;
    std::string cipher_;
};

enum class DecryptFailure {
    None,
    InvalidBase64, // not Base64, or not a whole number of AES blocks once decoded
    BadPadding,    // the last byte is not 1..32, or the bytes it covers differ from it
    BadLength,     // the length field points past the end of the text
};

struct Decrypted {
    DecryptFailure failure = DecryptFailure::None;
    std::string detail; // UTF-8, when failed
    std::string message;
    std::string appId; // whatever follows the message
};

Decrypted decryptMessage(std::string_view base64, const MessageKey& key);

} // namespace vantrel::platform
