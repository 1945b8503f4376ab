#include "platform/api/active_message.h"

#include "platform/api/api_call.h"

namespace vantrel::platform::api {

std::optional<ActiveMessage> activeMessageOf(const CallRecord& call) {
    ActiveMessage message;
    if (call.path == "/cgi-bin/message/custom/send") {
        message.kind = ActiveMessage::Kind::Custom;
    } else if (call.path == "/cgi-bin/message/template/send") {
        message.kind = ActiveMessage::Kind::Template;
    } else {
        return std::nullopt;
    }
    if (call.status != 200 || call.errcode != 0) {
        return std::nullopt; // refused: the follower gets nothing
    }
    boost::system::error_code ec;
    const json::value body = json::parse(call.request, ec);
    if (ec) {
        return std::nullopt;
    }
    message.touser = std::string(stringMember(body, "touser"));
    if (message.touser.empty()) {
        return std::nullopt;
    }
    message.atMs = call.atMs;
    if (message.kind == ActiveMessage::Kind::Template) {
        message.templateId = std::string(stringMember(body, "template_id"));
        return message;
    }
    message.msgType = std::string(stringMember(body, "msgtype"));
    if (message.msgType == "text") {
        if (const auto* text = member(body, "text")) {
            message.text = std::string(stringMember(*text, "content"));
        }
    }
    return message;
}

} // namespace vantrel::platform::api
