#include "ui/advanced/conversation.h"

#include "platform/api/active_message.h"
#include "platform/push_catalogue.h"
#include "platform/reply_elements.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdlib>

namespace vantrel::ui {

namespace {

constexpr std::string_view kQrCodeCreate = "/cgi-bin/qrcode/create";

QJsonObject jsonObject(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

std::string utf8(const QJsonValue& value) {
    return value.toString().toStdString();
}

// A custom message's content as the chat draws it, by its msgtype.
void readCustom(const QJsonObject& body, ChatLine& line) {
    line.msgType = utf8(body.value(u"msgtype"));
    const QJsonObject content = body.value(QString::fromStdString(line.msgType)).toObject();
    line.mediaId = utf8(content.value(u"media_id"));
    line.title = utf8(content.value(u"title"));
    line.description = utf8(content.value(u"description"));
    if (line.msgType == "text") {
        line.text = utf8(content.value(u"content"));
    } else if (line.msgType == "music") {
        line.url = utf8(content.value(u"musicurl"));
        line.mediaId = utf8(content.value(u"thumb_media_id"));
    } else if (line.msgType == "news") {
        const QJsonObject article = content.value(u"articles").toArray().first().toObject();
        line.title = utf8(article.value(u"title"));
        line.description = utf8(article.value(u"description"));
        line.url = utf8(article.value(u"url"));
        line.picUrl = utf8(article.value(u"picurl"));
    } else if (line.msgType == "msgmenu") {
        QStringList rows{content.value(u"head_content").toString()};
        for (const auto& item : content.value(u"list").toArray()) {
            rows << item.toObject().value(u"content").toString();
        }
        rows << content.value(u"tail_content").toString();
        rows.removeAll(QString());
        line.text = rows.join(u'\n').toStdString();
    } else if (line.msgType == "miniprogrampage") {
        line.url = utf8(content.value(u"pagepath"));
    } else if (line.msgType == "wxcard") {
        line.title = utf8(content.value(u"card_id"));
    }
}

// A template message: its values one a line, in the order of their keys (first,
// keyword1, keyword2, ..., remark).
void readTemplate(const QJsonObject& body, ChatLine& line) {
    line.msgType = "template";
    line.title = utf8(body.value(u"template_id"));
    line.url = utf8(body.value(u"url"));
    const QJsonObject data = body.value(u"data").toObject();
    QStringList values;
    for (auto item = data.begin(); item != data.end(); ++item) {
        values << item.value().toObject().value(u"value").toString();
    }
    line.text = values.join(u'\n').toStdString();
}

} // namespace

std::string pushSummary(const platform::ComposedPush& push) {
    const auto elements = platform::readReplyElements(push.xml);
    const auto text = [&](std::string_view path) {
        const auto* element = elements.first(path);
        return element ? element->text : std::string{};
    };
    const auto msgType = text("MsgType");
    if (msgType == "text") {
        return text("Content");
    }
    const auto event = text("Event");
    std::string title = msgType;
    for (const auto& type : platform::pushCatalogue()) {
        if (type.msgType == msgType && type.event == event) {
            title = type.title;
            break;
        }
    }
    std::string detail = msgType == "location" ? text("Label") : text("EventKey");
    return "[" + title + "]" + (detail.empty() ? "" : " " + detail);
}

void Conversation::add(const std::string& openid, ChatLine line) {
    if (std::find(followers_.begin(), followers_.end(), openid) == followers_.end()) {
        followers_.push_back(openid);
    }
    lines_.emplace_back(openid, std::move(line));
    if (lines_.size() > kMaxLines) {
        lines_.erase(lines_.begin());
    }
}

void Conversation::addPush(std::uint64_t exchange, std::int64_t atMs,
                           const platform::ComposedPush& push,
                           const platform::ReplyContent& reply) {
    ChatLine line;
    line.kind = ChatLine::Kind::Push;
    line.atMs = atMs;
    line.summary = pushSummary(push);
    line.exchange = exchange;
    line.reply = reply;
    add(push.fromUserName, std::move(line));
}

bool Conversation::addCall(const platform::api::CallRecord& call) {
    if (call.method == "PUSH") {
        // The platform's own push: the follower's act when it is a QR code's scan.
        if (call.path != "SCAN" && call.path != "subscribe") {
            return false;
        }
        const auto elements = platform::readReplyElements(call.request);
        const auto* from = elements.first("FromUserName");
        const auto* created = elements.first("CreateTime");
        if (from == nullptr || from->text.empty()) {
            return false;
        }
        ChatLine line;
        line.kind = ChatLine::Kind::Scan;
        // Logged once delivered, after what the server may already have sent in answer:
        // the time the scan was noted, or else the push's own (in whole seconds).
        const auto noted = std::find_if(scans_.begin(), scans_.end(),
                                        [&](const auto& scan) { return scan.first == from->text; });
        if (noted != scans_.end()) {
            line.atMs = noted->second;
            scans_.erase(noted);
        } else {
            line.atMs = created != nullptr ? std::atoll(created->text.c_str()) * 1000 : call.atMs;
        }
        line.summary = pushSummary({call.request, {}, from->text, 0});
        add(from->text, std::move(line));
        return true;
    }
    if (call.errcode != 0 || call.status != 200) {
        return false; // refused: the follower sees nothing
    }
    if (call.path == kQrCodeCreate) {
        const QJsonObject reply = jsonObject(call.reply);
        const QJsonObject scene =
            jsonObject(call.request).value(u"action_info").toObject().value(u"scene").toObject();
        const QJsonValue id = scene.value(u"scene_id");
        qrCodes_.push_back({utf8(reply.value(u"ticket")), id.isDouble()
                                                              ? std::to_string(id.toInteger())
                                                              : utf8(scene.value(u"scene_str"))});
        return true;
    }
    const auto sent = platform::api::activeMessageOf(call);
    if (!sent) {
        return false;
    }
    const bool custom = sent->kind == platform::api::ActiveMessage::Kind::Custom;
    // What else the chat draws of it (media, articles, template values) is the window's own.
    const QJsonObject body = jsonObject(call.request);
    ChatLine line;
    line.kind = custom ? ChatLine::Kind::Custom : ChatLine::Kind::Template;
    line.atMs = sent->atMs;
    if (custom) {
        readCustom(body, line);
    } else {
        readTemplate(body, line);
    }
    add(sent->touser, std::move(line));
    return true;
}

void Conversation::noteScan(const std::string& openid, std::int64_t atMs) {
    scans_.emplace_back(openid, atMs);
}

void Conversation::clear() {
    scans_.clear();
    followers_.clear();
    lines_.clear();
    qrCodes_.clear();
}

std::vector<ChatLine> Conversation::chat(const std::string& openid) const {
    std::vector<ChatLine> chat;
    for (const auto& [who, line] : lines_) {
        if (who == openid) {
            chat.push_back(line);
        }
    }
    // A push's line may arrive after what the server sent because of it (the window
    // records an exchange once its reply is read); the times put them right.
    std::stable_sort(chat.begin(), chat.end(),
                     [](const ChatLine& a, const ChatLine& b) { return a.atMs < b.atMs; });
    std::optional<std::int64_t> lastPush;
    for (auto& line : chat) {
        if (line.kind == ChatLine::Kind::Push || line.kind == ChatLine::Kind::Scan) {
            lastPush = line.atMs;
        } else if (lastPush) {
            line.afterPushMs = line.atMs - *lastPush;
        }
    }
    return chat;
}

} // namespace vantrel::ui
