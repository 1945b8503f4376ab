#pragma once
// How the platform addresses a server that checks where a request came from: a
// SHA-1 over token, timestamp and nonce, sent in the query in place of the token. In the
// encrypted modes a second SHA-1, msg_signature, also covers the encrypted text.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;
struct evp_md_st;

namespace vantrel::platform {

struct SignedQuery {
    std::string timestamp; // Unix seconds, decimal
    std::string nonce;
    std::string signature; // 40 lower-case hex digits
};

// Lower-case hex SHA-1 of the three texts sorted as byte strings and joined.
std::string platformSignature(const std::string& token, const std::string& timestamp,
                              const std::string& nonce);

// msg_signature: the same digest over token, timestamp, nonce and the Base64 text of
// <Encrypt>. The platform signs its encrypted pushes with it; a server signs its
// encrypted replies with it.
std::string messageSignature(const std::string& token, const std::string& timestamp,
                             const std::string& nonce, const std::string& encrypt);

// Both signatures for push after push, one SHA-1 context kept for them all. Each view
// returned is good until the next call.
class Signer {
public:
    Signer();
    ~Signer();
    Signer(const Signer&) = delete;
    Signer& operator=(const Signer&) = delete;
    Signer(Signer&&) noexcept;
    Signer& operator=(Signer&&) noexcept;

    std::string_view signature(std::string_view token, std::string_view timestamp,
                               std::string_view nonce);
    std::string_view messageSignature(std::string_view token, std::string_view timestamp,
                                      std::string_view nonce, std::string_view encrypt);

private:
    std::string_view sortedDigest(std::string_view* parts, std::size_t count);

    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const;
        void operator()(evp_md_st* digest) const;
    };
    // Fetched once: OpenSSL 3 looks EVP_sha1() up again on every digest it starts.
    std::unique_ptr<evp_md_st, ContextFree> sha1_;
    std::unique_ptr<evp_md_ctx_st, ContextFree> context_;
    char hex_[40] = {};
};

// Appends `openid` as the query's openid value: A-Z a-z 0-9 - . _ ~ as they are, every
// other byte as %XX.
void appendQueryValue(std::string& out, std::string_view openid);

SignedQuery signQuery(const std::string& token, const std::string& timestamp,
                      const std::string& nonce);
// Now, with a nonce from the system's random source.
SignedQuery freshSignedQuery(const std::string& token);
// A nonce in the platform's range, below 2^32 and of 9 or 10 digits, from random bits.
std::string nonceFrom(std::uint64_t random);
// A random decimal text the server must echo back during URL verification: 19 or 20
// digits, as the platform's, often above 2^63.
std::string freshEchostr();

// `url` then "?" or, when it already has a query, "&", then `query`.
std::string appendQuery(const std::string& url, const std::string& query);

// url?signature=...&timestamp=...&nonce=...&openid=<openid>; the token is not sent.
std::string signedMessageAddress(const std::string& url, const SignedQuery& signedQuery,
                                 const std::string& openid);
// The encrypted modes' address: the message address above followed by
// &encrypt_type=aes&msg_signature=<msgSignature>, the platform's order.
std::string encryptedMessageAddress(const std::string& url, const SignedQuery& signedQuery,
                                    const std::string& openid, const std::string& msgSignature);
// url?signature=...&timestamp=...&nonce=...&echostr=...
std::string verificationAddress(const std::string& url, const SignedQuery& signedQuery,
                                const std::string& echostr);

} // namespace vantrel::platform
