#include "platform/message_crypt.h"

#include "platform/user_text.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>
#include <stdexcept>

namespace vantrel::platform {

namespace {

constexpr std::size_t kEncodingAesKeyLength = 43;
constexpr std::size_t kPrefixLength = 16;
constexpr std::size_t kLengthFieldSize = 4;
constexpr std::size_t kPaddingBlock = 32;
constexpr std::size_t kAesBlock = 16;
// Texts this long are nothing the platform sends or accepts; refusing them keeps every
// length within OpenSSL's int.
constexpr std::size_t kMaxText = INT_MAX / 2;

bool isBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-256-CBC over whole blocks, OpenSSL's own padding off: the 32-byte padding is ours.
bool runCipher(bool encrypt, const MessageKey& key, const unsigned char* in, std::size_t size,
               std::string& out) {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const unsigned char* iv = key.bytes.data(); // the key's first 16 bytes
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.bytes.data(), iv,
                          encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
        return false;
    }
    out.resize(size + kAesBlock);
    auto* target = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(context.get(), target, &written, in, static_cast<int>(size)) != 1 ||
        EVP_CipherFinal_ex(context.get(), target + written, &last) != 1) {
        return false;
    }
    out.resize(static_cast<std::size_t>(written + last));
    return true;
}

// EVP_DecodeBlock skips surrounding blanks and counts "=" as zero bytes, so the text is
// held to the strict alphabet first and the padding taken off after.
std::optional<std::string> base64Decode(std::string_view text, std::string& detail) {
    if (text.empty() || text.size() % 4 != 0) {
        detail = translated("MessageCrypt", "Base64 text of %1 characters, not a whole number "
                                            "of 4-character groups (truncated?)")(text.size());
        return std::nullopt;
    }
    std::size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        if (!isBase64Character(text[i])) {
            detail = translated("MessageCrypt", "character %1 is not Base64")(i + 1);
            return std::nullopt;
        }
    }
    std::string bytes(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0 || static_cast<std::size_t>(length) < padding) {
        detail = translated("MessageCrypt", "OpenSSL could not decode the Base64 text")();
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

Decrypted failed(DecryptFailure failure, std::string detail) {
    Decrypted result;
    result.failure = failure;
    result.detail = std::move(detail);
    return result;
}

} // namespace

KeyParse parseEncodingAesKey(std::string_view encodingAesKey) {
    KeyParse parse;
    if (encodingAesKey.size() != kEncodingAesKeyLength) {
        parse.error = translated("MessageCrypt", "an EncodingAESKey is 43 characters; this one "
                                                 "has %1")(encodingAesKey.size());
        return parse;
    }
    for (std::size_t i = 0; i < encodingAesKey.size(); ++i) {
        if (!isBase64Character(encodingAesKey[i])) {
            parse.error = translated("MessageCrypt", "an EncodingAESKey holds only A-Z, a-z, "
                                                     "0-9, + and /; character %1 is not one of "
                                                     "them")(i + 1);
            return parse;
        }
    }
    std::string detail;
    const auto bytes = base64Decode(std::string(encodingAesKey) + "=", detail);
    if (!bytes || bytes->size() != 32) {
        parse.error =
            translated("MessageCrypt", "the EncodingAESKey does not decode to 32 bytes")();
        return parse;
    }
    MessageKey key;
    std::copy(bytes->begin(), bytes->end(), key.bytes.begin());
    parse.key = key;
    return parse;
}

void MessageCipher::ContextFree::operator()(evp_cipher_ctx_st* context) const {
    EVP_CIPHER_CTX_free(context);
}

MessageCipher::MessageCipher(const MessageKey& key) : context_(EVP_CIPHER_CTX_new()), key_(key) {
    const unsigned char* iv = key_.bytes.data(); // the key's first 16 bytes
    if (!context_ ||
        EVP_EncryptInit_ex(context_.get(), EVP_aes_256_cbc(), nullptr, key_.bytes.data(), iv) !=
            1 ||
        EVP_CIPHER_CTX_set_padding(context_.get(), 0) != 1) {
        throw std::runtime_error("OpenSSL could not set up AES-256-CBC");
    }
}

MessageCipher::~MessageCipher() = default;
MessageCipher::MessageCipher(MessageCipher&&) noexcept = default;
MessageCipher& MessageCipher::operator=(MessageCipher&&) noexcept = default;

void MessageCipher::encrypt(std::string_view message, std::string_view appId,
                            std::string_view randomPrefix, std::string& base64) {
    if (randomPrefix.size() != kPrefixLength) {
        throw std::invalid_argument("the random prefix of an encrypted text is 16 bytes");
    }
    if (message.size() + appId.size() > kMaxText) {
        throw std::length_error("message too long to encrypt");
    }
    const auto length = static_cast<std::uint32_t>(message.size());
    plain_.clear();
    plain_.append(randomPrefix);
    for (int shift = 24; shift >= 0; shift -= 8) {
        plain_.push_back(static_cast<char>((length >> shift) & 0xff));
    }
    plain_.append(message);
    plain_.append(appId);
    const auto pad = kPaddingBlock - plain_.size() % kPaddingBlock; // 1..32, never 0
    plain_.append(pad, static_cast<char>(pad));

    // A new IV starts a new message; the key schedule stays.
    cipher_.resize(plain_.size() + kAesBlock);
    auto* target = reinterpret_cast<unsigned char*>(cipher_.data());
    int written = 0;
    int last = 0;
    if (EVP_EncryptInit_ex(context_.get(), nullptr, nullptr, nullptr, key_.bytes.data()) != 1 ||
        EVP_EncryptUpdate(context_.get(), target, &written,
                          reinterpret_cast<const unsigned char*>(plain_.data()),
                          static_cast<int>(plain_.size())) != 1 ||
        EVP_EncryptFinal_ex(context_.get(), target + written, &last) != 1) {
        throw std::runtime_error("OpenSSL could not encrypt with AES-256-CBC");
    }
    const auto size = static_cast<std::size_t>(written + last);
    base64.resize(4 * ((size + 2) / 3) + 1);
    const int encoded = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), target,
                                        static_cast<int>(size));
    base64.resize(static_cast<std::size_t>(encoded));
}

std::string encryptMessage(std::string_view message, std::string_view appId,
                           std::string_view randomPrefix, const MessageKey& key) {
    std::string base64;
    MessageCipher(key).encrypt(message, appId, randomPrefix, base64);
    return base64;
}

Decrypted decryptMessage(std::string_view base64, const MessageKey& key) {
    if (base64.size() > kMaxText) {
        return failed(DecryptFailure::InvalidBase64,
                      translated("MessageCrypt", "Base64 text too long")());
    }
    std::string detail;
    const auto cipher = base64Decode(base64, detail);
    if (!cipher) {
        return failed(DecryptFailure::InvalidBase64, detail);
    }
    if (cipher->empty() || cipher->size() % kAesBlock != 0) {
        return failed(DecryptFailure::InvalidBase64,
                      translated("MessageCrypt", "the Base64 text decodes to %1 bytes, not a "
                                                 "whole number of 16-byte AES blocks "
                                                 "(truncated?)")(cipher->size()));
    }
    std::string plain;
    if (!runCipher(false, key, reinterpret_cast<const unsigned char*>(cipher->data()),
                   cipher->size(), plain)) {
        return failed(DecryptFailure::InvalidBase64,
                      translated("MessageCrypt", "OpenSSL could not decrypt the text")());
    }
    const auto pad = static_cast<unsigned char>(plain.back());
    if (pad < 1 || pad > kPaddingBlock || pad > plain.size() ||
        plain.find_first_not_of(static_cast<char>(pad), plain.size() - pad) != std::string::npos) {
        return failed(DecryptFailure::BadPadding,
                      translated("MessageCrypt", "the decrypted text ends in padding byte %1; "
                                                 "the padding is 1 to 32 bytes, each holding its "
                                                 "count (wrong EncodingAESKey?)")(pad));
    }
    plain.resize(plain.size() - pad);
    if (plain.size() < kPrefixLength + kLengthFieldSize) {
        return failed(DecryptFailure::BadLength,
                      translated("MessageCrypt", "the decrypted text is too short for the "
                                                 "random prefix and length field")());
    }
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < kLengthFieldSize; ++i) {
        length = (length << 8) | static_cast<unsigned char>(plain[kPrefixLength + i]);
    }
    const auto start = kPrefixLength + kLengthFieldSize;
    if (length > plain.size() - start) {
        return failed(DecryptFailure::BadLength,
                      translated("MessageCrypt", "the length field says %1 bytes but only %2 "
                                                 "follow")(length, plain.size() - start));
    }
    Decrypted result;
    result.message = plain.substr(start, length);
    result.appId = plain.substr(start + length);
    return result;
}

} // namespace vantrel::platform
