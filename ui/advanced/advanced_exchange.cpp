#include "ui/advanced/advanced_exchange.h"

#include "platform/delivery.h"
#include "platform/probe_forgery.h"
#include "platform/reply_judgement.h"
#include "platform/verify_url.h"
#include "ui/advanced/failure_text.h"

namespace vantrel::ui {

namespace {

using Progress = std::function<void(const ExchangeRecord&)>;

std::string answerOf(const net::HttpOutcome& outcome) {
    if (outcome.kind == net::OutcomeKind::OtherFailure) {
        return transportFailureText(outcome);
    }
    return outcome.statusLine;
}

DeliveryRecord recorded(std::string request, const platform::Delivery& delivery) {
    return {std::move(request), delivery.outcome, delivery.latency};
}

net::ExchangeLimits platformLimits() {
    net::ExchangeLimits limits;
    limits.reply = platform::kReplyDeadline;
    return limits;
}

void tell(const Progress& progress, const ExchangeRecord& record) {
    if (progress) {
        progress(record);
    }
}

void verifyUrl(const ExchangeOrder& order, net::HttpClient& client, ExchangeRecord& record,
               const Progress& progress) {
    // Each answer into the record as it comes, so the window can show it at once.
    const auto heard = [&](const platform::UrlVerification& soFar) {
        const auto request = [&client](const platform::Handshake& handshake) {
            return client.previewGet(handshake.address).bytes;
        };
        if (record.deliveries.empty()) {
            record.deliveries.push_back(recorded(request(soFar.genuine), soFar.genuine.delivery));
        } else if (soFar.forged) {
            record.forged = recorded(request(*soFar.forged), soFar.forged->delivery);
        }
        tell(progress, record);
    };
    const auto verification =
        platform::verifyUrl(client, order.url, order.token, net::kDefaultLimits, {}, heard);
    const auto& outcome = verification.genuine.delivery.outcome;
    record.judged = outcome.body;
    if (outcome.kind == net::OutcomeKind::OtherFailure) {
        record.notes.push_back("验证失败：没有收到回复（" + transportFailureText(outcome) + "）");
        return;
    }
    if (outcome.kind == net::OutcomeKind::ProtocolFailure) {
        record.notes.push_back("验证失败：服务器回复 " + outcome.statusLine +
                               "，通过验证的服务器回复 200 和 echostr");
        return;
    }
    switch (verification.echo) {
    case platform::HandshakeVerdict::Echoed:
        record.notes.push_back("服务器原样返回了 echostr");
        break;
    case platform::HandshakeVerdict::PaddedEcho:
        record.notes.push_back("验证失败：echostr 前后多了空白字符，平台要求原样返回");
        return;
    case platform::HandshakeVerdict::NotEchoed:
        record.notes.push_back("验证失败：应原样返回 echostr \"" + verification.genuine.echostr +
                               "\"");
        return;
    }
    if (!verification.forged) {
        return; // cancelled before the forged handshake
    }
    if (verification.forgedVerdict == platform::ForgeryVerdict::Accepted) {
        record.notes.push_back("验证失败：签名错误的握手也返回了 echostr，服务器没有校验签名");
        return;
    }
    record.notes.push_back("验证通过：签名错误的握手被拒绝（" +
                           answerOf(verification.forged->delivery.outcome) + "）");
    record.succeeded = verification.passed();
}

void deliverPush(const ExchangeOrder& order, net::HttpClient& client, ExchangeRecord& record,
                 const Progress& progress) {
    const auto& push = order.push;
    const bool retries = order.action == AdvancedAction::SimulateRetries;
    const int deliveries = retries ? platform::kPlatformDeliveries : 1;
    // The same push each time: the request shown once stands for every delivery.
    const auto request = client.previewPost(push.address, push.body).bytes;
    const auto described = [&](int number, const platform::Delivery& delivery) {
        record.deliveries.push_back(recorded(request, delivery));
        if (retries) {
            const std::string which = "第 " + std::to_string(number) + " 次推送（共 " +
                                      std::to_string(deliveries) + " 次）：";
            if (delivery.outcome.error != net::TransportError::Timeout) {
                record.notes.push_back(which + "耗时 " +
                                       platform::millisecondsText(delivery.latency) + "，" +
                                       answerOf(delivery.outcome));
            } else if (number < deliveries) {
                record.notes.push_back(which + "5 秒内没有回复，平台断开连接并重新推送同一消息");
            } else {
                record.notes.push_back(which + "5 秒内仍没有回复，平台放弃，粉丝什么也看不到");
            }
        }
        tell(progress, record);
    };
    platform::deliverPush(client, push, retries ? platformLimits() : net::kDefaultLimits,
                          deliveries, described);
}

void probeForgery(const ExchangeOrder& order, net::HttpClient& client, ExchangeRecord& record,
                  const Progress& progress) {
    const auto& genuine = record.deliveries.back().outcome;
    if (genuine.kind == net::OutcomeKind::OtherFailure) {
        return; // nothing to compare a forged push with
    }
    const auto probe = platform::probeForgery(client, order.push, genuine, platformLimits());
    record.forged =
        recorded(client.previewPost(probe.address, order.push.body).bytes, probe.forged);
    tell(progress, record);
    const auto answer = answerOf(probe.forged.outcome);
    switch (probe.verdict) {
    case platform::ForgeryVerdict::Accepted:
        record.notes.push_back("发现问题：签名错误的推送也得到了回复（" + answer +
                               "），服务器没有校验签名");
        record.succeeded = false;
        break;
    case platform::ForgeryVerdict::Refused:
        record.notes.push_back("签名错误的推送被拒绝（" + answer + "）");
        break;
    case platform::ForgeryVerdict::Inconclusive:
        record.notes.push_back(
            "无法判断：真假两次推送都没有回复内容；换一种服务器会回复的消息类型再试");
        break;
    }
}

// Opens, checks and reads the last delivery's reply, as the platform would.
void judgeReply(const ExchangeOrder& order, ExchangeRecord& record) {
    const auto& delivery = record.deliveries.back();
    const auto& outcome = delivery.outcome;
    if (outcome.kind == net::OutcomeKind::OtherFailure) {
        record.notes.push_back("没有收到回复：" + transportFailureText(outcome));
        return;
    }
    if (outcome.kind == net::OutcomeKind::ProtocolFailure) {
        record.notes.push_back("服务器回复错误状态：" + outcome.statusLine);
        if (platform::keyMayBeWrong(outcome, order.encryption.mode)) {
            record.notes.push_back("加密模式下的 500 多半是服务器解不开推送：请核对 "
                                   "EncodingAESKey 和 AppID 是否与服务器的一致");
        }
        return;
    }
    const auto judgement =
        platform::judgeReply({outcome, delivery.latency}, order.encryption, order.token,
                             {order.composed.fromUserName, order.composed.toUserName, order.kind});
    const auto& reading = judgement.reading;
    record.judged = reading.xml;
    record.opened = reading.opened;
    if (reading.finding) {
        record.notes.push_back("发现问题：" + *reading.finding);
    }
    record.check = judgement.check;
    if (!reading.envelopeFailed()) {
        record.content = platform::readReplyContent(record.judged);
    }
    record.succeeded = judgement.passed();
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

ExchangeRecord runExchange(const ExchangeOrder& order, const net::Cancellation* cancel,
                           const std::function<void(const ExchangeRecord&)>& deliveryEnded) {
    ExchangeRecord record;
    record.order = order;
    record.started = std::chrono::system_clock::now();
    net::HttpClient client;
    configureClient(client, order.tls);
    client.setCancellation(cancel);
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->cancelled(); };
    if (order.action == AdvancedAction::VerifyUrl) {
        verifyUrl(order, client, record, deliveryEnded);
        return record;
    }
    deliverPush(order, client, record, deliveryEnded);
    if (cancelled()) {
        return record; // nobody waits for a verdict
    }
    judgeReply(order, record);
    if (order.action == AdvancedAction::ProbeForgery) {
        probeForgery(order, client, record, deliveryEnded);
    }
    return record;
}

ExchangeRun::ExchangeRun(ExchangeOrder order, QObject* parent)
    : QObject(parent), work_([this, order = std::move(order)](BackgroundWork& work,
                                                              const net::Cancellation& cancel) {
          record_ = runExchange(order, &cancel, [this, &work](const ExchangeRecord& soFar) {
              work.report([this, soFar] { emit deliveryEnded(soFar); });
          });
          work.report([this] { emit finished(record_); });
      }) {
    connect(&work_, &BackgroundWork::finished, this, &ExchangeRun::ended);
}

} // namespace vantrel::ui
