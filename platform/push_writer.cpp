#include "platform/push_writer.h"

#include "message/xml_text.h"

#include <charconv>
#include <iterator>
#include <stdexcept>

namespace vantrel::platform {

namespace {

void appendEncryptElement(std::string& out, std::string_view encrypt) {
    out += "<Encrypt>";
    xml::appendCdataSection(out, encrypt);
    out += "</Encrypt>\n";
}

} // namespace

PushWriter::PushWriter(PushDraft draft, std::optional<std::string> givenBody,
                       std::string toUserName, std::string token, PushEncryption encryption)
    : draft_(std::move(draft)), givenBody_(std::move(givenBody)),
      toUserName_(std::move(toUserName)), token_(std::move(token)),
      encryption_(std::move(encryption)) {
    const auto* from = findElement(draft_.type(), "FromUserName");
    if (from == nullptr) {
        throw std::logic_error("a push type without FromUserName");
    }
    // Every push has a follower given, whatever the draft held.
    draft_.replace(*from, {});
    plan_ = draft_.plan(*from);
    if (encryption_.mode != EncryptionMode::Plain) {
        cipher_.emplace(encryption_.key);
    }
}

void PushWriter::write(std::string_view follower, ValueSource& values, std::string& query,
                       std::string& body) {
    // What the push says, its time and its addressee, drawn in preparePush's order: the
    // draft's made-up values, then the nonce, then the encrypted text's prefix.
    const bool plain = encryption_.mode == EncryptionMode::Plain;
    std::string& xml = plain ? body : xml_;
    std::string_view message;
    ComposedFields fields;
    xml.clear();
    if (givenBody_) {
        fields = {toUserName_, follower, values.nowSeconds()};
        message = *givenBody_;
        if (plain) {
            xml = *givenBody_;
        }
    } else {
        fields = plan_.composeInto(xml, follower, values);
        message = xml;
    }
    char timestamp[24];
    const std::string_view seconds(
        timestamp, std::to_chars(std::begin(timestamp), std::end(timestamp), fields.seconds).ptr);
    const std::string nonce = values.nonce();

    query.clear();
    query += "signature=";
    query += signer_.signature(token_, seconds, nonce);
    query += "&timestamp=";
    query += seconds;
    query += "&nonce=";
    query += nonce;
    query += "&openid=";
    appendQueryValue(query, fields.fromUserName);
    if (plain) {
        return;
    }

    cipher_->encrypt(message, encryption_.appId, values.randomPrefix(), encrypt_);
    body.clear();
    if (encryption_.mode == EncryptionMode::Compat) {
        // A composed push ends in "</xml>"; a written one may have anything after it.
        const auto close = message.rfind("</xml>");
        const auto cut = close == std::string_view::npos ? message.size() : close;
        body.append(message.substr(0, cut));
        appendEncryptElement(body, encrypt_);
        body.append(message.substr(cut));
    } else {
        body += "<xml><ToUserName>";
        xml::appendCdataSection(body, fields.toUserName);
        body += "</ToUserName>\n";
        appendEncryptElement(body, encrypt_);
        body += "</xml>";
    }
    query += "&encrypt_type=aes&msg_signature=";
    query += signer_.messageSignature(token_, seconds, nonce, encrypt_);
}

} // namespace vantrel::platform
