#include "ui/advanced_exchange.h"

#include "platform/delivery.h"
#include "platform/forgery.h"
#include "platform/reply_headers.h"
#include "platform/signature.h"
#include "platform/url_verification.h"
#include "ui/banner_picture.h"

#include <QDateTime>

#include <thread>

namespace vantrel::ui {

namespace {

using std::chrono::microseconds;

bool isNothing(const std::string& body) {
    return body.empty() || body == "success";
}

std::string ms(microseconds latency) {
    return std::to_string((latency.count() + 500) / 1000) + " ms";
}

std::string answerOf(const net::HttpOutcome& outcome) {
    if (outcome.kind == net::OutcomeKind::OtherFailure) {
        return outcome.reason;
    }
    return outcome.statusLine;
}

template <typename Exchange> DeliveryRecord timed(std::string request, Exchange&& exchange) {
    DeliveryRecord delivery;
    delivery.request = std::move(request);
    const auto started = std::chrono::steady_clock::now();
    delivery.outcome = exchange();
    delivery.latency =
        std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - started);
    return delivery;
}

DeliveryRecord post(net::HttpClient& client, const std::string& address, const std::string& body,
                    const net::ExchangeLimits& limits) {
    return timed(client.previewPost(address, body).bytes,
                 [&] { return client.post(address, body, limits); });
}

net::ExchangeLimits platformLimits() {
    net::ExchangeLimits limits;
    limits.reply = platform::kReplyDeadline;
    return limits;
}

void verifyUrl(const ExchangeOrder& order, net::HttpClient& client, ExchangeRecord& record) {
    const auto echostr = platform::freshEchostr();
    const auto address =
        platform::verificationAddress(order.url, platform::freshSignedQuery(order.token), echostr);
    record.deliveries.push_back(
        timed(client.previewGet(address).bytes, [&] { return client.get(address); }));
    const auto& outcome = record.deliveries.back().outcome;
    record.judged = outcome.body;
    if (outcome.kind == net::OutcomeKind::OtherFailure) {
        record.notes.push_back("验证失败：没有收到回复（" + outcome.reason + "）");
        return;
    }
    if (outcome.kind == net::OutcomeKind::ProtocolFailure) {
        record.notes.push_back("验证失败：服务器回复 " + outcome.statusLine +
                               "，通过验证的服务器回复 200 和 echostr");
        return;
    }
    switch (platform::judgeHandshake(outcome.body, echostr)) {
    case platform::HandshakeVerdict::Echoed:
        record.notes.push_back("服务器原样返回了 echostr");
        break;
    case platform::HandshakeVerdict::PaddedEcho:
        record.notes.push_back("验证失败：echostr 前后多了空白字符，平台要求原样返回");
        return;
    case platform::HandshakeVerdict::NotEchoed:
        record.notes.push_back("验证失败：应原样返回 echostr \"" + echostr + "\"");
        return;
    }
    const auto forgedEchostr = platform::freshEchostr();
    const auto forgedAddress = platform::forgeSignatures(platform::verificationAddress(
        order.url, platform::freshSignedQuery(order.token), forgedEchostr));
    record.forged =
        timed(client.previewGet(forgedAddress).bytes, [&] { return client.get(forgedAddress); });
    const auto& forged = record.forged->outcome;
    if (platform::judgeForgedHandshake({forged.isReply(), forged.body}, forgedEchostr) ==
        platform::ForgeryVerdict::Accepted) {
        record.notes.push_back("验证失败：签名错误的握手也返回了 echostr，服务器没有校验签名");
        return;
    }
    record.notes.push_back("验证通过：签名错误的握手被拒绝（" + answerOf(forged) + "）");
    record.succeeded = true;
}

void deliverPush(const ExchangeOrder& order, net::HttpClient& client, ExchangeRecord& record) {
    const auto& push = order.push;
    const bool retries = order.action == AdvancedAction::SimulateRetries;
    const int deliveries = retries ? platform::kPlatformDeliveries : 1;
    // The same push each time: the request shown once stands for every delivery.
    const auto request = client.previewPost(push.address, push.body).bytes;
    const auto described = [&](int number, const platform::Delivery& delivery) {
        record.deliveries.push_back({request, delivery.outcome, delivery.latency});
        if (!retries) {
            return;
        }
        const std::string which = "第 " + std::to_string(number) + " 次推送（共 " +
                                  std::to_string(deliveries) + " 次）：";
        if (delivery.outcome.error != net::TransportError::Timeout) {
            record.notes.push_back(which + "耗时 " + ms(delivery.latency) + "，" +
                                   answerOf(delivery.outcome));
        } else if (number < deliveries) {
            record.notes.push_back(which + "5 秒内没有回复，平台断开连接并重新推送同一消息");
        } else {
            record.notes.push_back(which + "5 秒内仍没有回复，平台放弃，粉丝什么也看不到");
        }
    };
    platform::deliverPush(client, push, retries ? platformLimits() : net::kDefaultLimits,
                          deliveries, described);
}

void probeForgery(const ExchangeOrder& order, net::HttpClient& client, ExchangeRecord& record) {
    const auto& genuine = record.deliveries.back().outcome;
    if (genuine.kind == net::OutcomeKind::OtherFailure) {
        return; // nothing to compare a forged push with
    }
    const auto address = platform::forgeSignatures(order.push.address);
    record.forged = post(client, address, order.push.body, platformLimits());
    const auto& forged = record.forged->outcome;
    switch (platform::judgeForgedPush({genuine.isReply(), genuine.body},
                                      {forged.isReply(), forged.body})) {
    case platform::ForgeryVerdict::Accepted:
        record.notes.push_back("发现问题：签名错误的推送也得到了回复（" + answerOf(forged) +
                               "），服务器没有校验签名");
        record.succeeded = false;
        break;
    case platform::ForgeryVerdict::Refused:
        record.notes.push_back("签名错误的推送被拒绝（" + answerOf(forged) + "）");
        break;
    case platform::ForgeryVerdict::Inconclusive:
        record.notes.push_back(
            "无法判断：真假两次推送都没有回复内容；换一种服务器会回复的消息类型再试");
        break;
    }
}

void fetchPictures(const ExchangeOrder& order, ExchangeRecord& record) {
    net::HttpClient client;
    configureClient(client, order.tls);
    for (const auto& article : record.content.articles) {
        record.pictures.push_back(
            article.picUrl.empty() ? std::nullopt : fetchBannerPicture(client, article.picUrl));
    }
}

// Opens, checks and reads the last delivery's reply, as the platform would.
void judgeReply(const ExchangeOrder& order, ExchangeRecord& record) {
    const auto& delivery = record.deliveries.back();
    const auto& outcome = delivery.outcome;
    if (outcome.kind == net::OutcomeKind::OtherFailure) {
        record.notes.push_back("没有收到回复：" + outcome.reason);
        return;
    }
    if (outcome.kind == net::OutcomeKind::ProtocolFailure) {
        record.notes.push_back("服务器回复错误状态：" + outcome.statusLine);
        return;
    }
    const auto reading = platform::readReply(outcome.body, order.encryption, order.token);
    record.judged = reading.xml;
    if (reading.finding) {
        record.notes.push_back("发现问题：" + *reading.finding);
    }
    if (order.encryption.mode != platform::EncryptionMode::Plain && !isNothing(outcome.body)) {
        // Each check by name, for showing which one held.
        record.opened = platform::openEncryptedReply(outcome.body, order.token,
                                                     order.encryption.key, order.encryption.appId);
    }
    platform::ReplyExpectation expected;
    expected.followerOpenId = order.composed.fromUserName;
    expected.accountId = order.composed.toUserName;
    expected.nowSeconds = QDateTime::currentSecsSinceEpoch();
    expected.push = order.kind;
    expected.contentEncoding = platform::contentEncodingOf(outcome);
    expected.latency = delivery.latency;
    record.check = platform::checkPassiveReply(record.judged, expected);
    record.content = platform::readReplyContent(record.judged);
    record.succeeded = !reading.finding && !record.check->hasErrors();
}

} // namespace

std::string_view actionTitle(AdvancedAction action) {
    switch (action) {
    case AdvancedAction::Send:
        return "发送";
    case AdvancedAction::VerifyUrl:
        return "验证 URL";
    case AdvancedAction::ProbeForgery:
        return "伪造签名探测";
    case AdvancedAction::SimulateRetries:
        return "模拟重试";
    }
    return "";
}

void configureClient(net::HttpClient& client, const net::TlsSettings& tls) {
    client.request().style = net::RequestStyle::Platform;
    client.tls() = tls;
    client.tls().enabled = true;
}

ExchangeRecord runExchange(const ExchangeOrder& order) {
    ExchangeRecord record;
    record.order = order;
    record.started = std::chrono::system_clock::now();
    net::HttpClient client;
    configureClient(client, order.tls);
    if (order.action == AdvancedAction::VerifyUrl) {
        verifyUrl(order, client, record);
        return record;
    }
    deliverPush(order, client, record);
    judgeReply(order, record);
    if (order.action == AdvancedAction::ProbeForgery) {
        probeForgery(order, client, record);
    }
    if (record.content.kind == platform::ReplyKind::News) {
        fetchPictures(order, record);
    }
    return record;
}

BackgroundExchange::BackgroundExchange(ExchangeOrder order) : state_(std::make_shared<State>()) {
    // Detached: the window may abandon the exchange at any moment (取消), and the
    // worker then finishes on its own within the client's limits, its result dropped
    // with the state it alone still holds.
    std::thread([state = state_, order = std::move(order)] {
        state->record = runExchange(order);
        state->done.store(true);
    }).detach();
}

} // namespace vantrel::ui
