#include "ui/advanced/result_text.h"

#include "platform/reply_check.h"
#include "ui/advanced/failure_text.h"

#include <QDateTime>

#include <QStringList>

#include <algorithm>
#include <chrono>

namespace vantrel::ui {

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Each check the platform makes of an encrypted reply, in the order it makes them.
constexpr struct {
    platform::ReplyOpenFailure failure;
    const char* name;
} kReplyChecks[] = {
    {platform::ReplyOpenFailure::MalformedEnvelope,
     "信封（Encrypt、MsgSignature、TimeStamp、Nonce）"},
    {platform::ReplyOpenFailure::BadSignature, "签名 MsgSignature"},
    {platform::ReplyOpenFailure::InvalidBase64, "Base64"},
    {platform::ReplyOpenFailure::BadPadding, "填充"},
    {platform::ReplyOpenFailure::BadLength, "长度"},
    {platform::ReplyOpenFailure::WrongAppId, "AppID"},
};

bool certificateFailed(const ExchangeRecord& record) {
    const auto tls = [](const DeliveryRecord& d) {
        return d.outcome.error == net::TransportError::Tls;
    };
    return std::any_of(record.deliveries.begin(), record.deliveries.end(), tls) ||
           (record.forged && tls(*record.forged));
}

} // namespace

QString modeTitle(platform::EncryptionMode mode) {
    switch (mode) {
    case platform::EncryptionMode::Plain:
        return QStringLiteral("明文模式");
    case platform::EncryptionMode::Compat:
        return QStringLiteral("兼容模式");
    case platform::EncryptionMode::Safe:
        return QStringLiteral("安全模式");
    }
    return {};
}

bool decryptionFailed(const ExchangeRecord& record) {
    return record.opened && !record.opened->opened() &&
           record.opened->failure != platform::ReplyOpenFailure::NotEncrypted;
}

QString decryptedText(const ExchangeRecord& record) {
    if (record.order.encryption.mode == platform::EncryptionMode::Plain) {
        return QStringLiteral("明文模式：回复不加密。\n\n") + fromUtf8(record.judged);
    }
    if (!record.opened) {
        return QStringLiteral("没有需要解密的回复。\n\n") + fromUtf8(record.judged);
    }
    const auto& opened = *record.opened;
    if (opened.failure == platform::ReplyOpenFailure::NotEncrypted) {
        return (record.order.encryption.mode == platform::EncryptionMode::Safe
                    ? QStringLiteral("未加密：安全模式下平台只接受加密的回复。\n\n")
                    : QStringLiteral("未加密：兼容模式下平台也接受明文回复。\n\n")) +
               fromUtf8(record.judged);
    }
    QString text;
    bool failed = false;
    for (const auto& check : kReplyChecks) {
        QString verdict;
        if (failed) {
            verdict = QStringLiteral("未检查");
        } else if (opened.failure == check.failure) {
            verdict =
                QStringLiteral("失败：") +
                fromUtf8(opened.detail.empty() ? std::string(platform::failureName(opened.failure))
                                               : opened.detail);
            failed = true;
        } else {
            verdict = QStringLiteral("通过");
        }
        text += QString::fromUtf8(check.name) + QStringLiteral("：") + verdict + u'\n';
    }
    if (opened.opened()) {
        text += QStringLiteral("\n解密后的回复：\n") + fromUtf8(opened.xml);
    }
    return text;
}

QString rawText(const ExchangeRecord& record) {
    QString text;
    if (const auto* first = record.deliveries.empty() ? nullptr : &record.deliveries.front()) {
        text += QStringLiteral("—— 发出的请求 ——\n") + fromUtf8(first->request) +
                QStringLiteral("\n\n");
    }
    const auto describe = [&text](const QString& title, const DeliveryRecord& d) {
        text += QStringLiteral("—— ") + title + QStringLiteral(" ——\n");
        const auto& outcome = d.outcome;
        if (outcome.kind == net::OutcomeKind::OtherFailure) {
            // The client's own words too: the technical cause, for whoever needs it.
            text += QStringLiteral("没有回复：") + fromUtf8(transportFailureText(outcome)) +
                    QStringLiteral("\n（") + fromUtf8(outcome.reason) + QStringLiteral("）\n");
        } else {
            text += fromUtf8(outcome.statusLine) + u'\n';
            for (const auto& field : outcome.headers) {
                text += fromUtf8(field.name) + QStringLiteral(": ") + fromUtf8(field.value) + u'\n';
            }
            text += QStringLiteral("\n") + fromUtf8(outcome.body) + u'\n';
            text += QStringLiteral("（正文 %1 字节）\n").arg(outcome.body.size());
        }
        text += u'\n';
    };
    for (std::size_t i = 0; i < record.deliveries.size(); ++i) {
        describe(QStringLiteral("第 %1 次请求的回复").arg(i + 1), record.deliveries[i]);
    }
    if (record.forged) {
        describe(QStringLiteral("伪造签名的请求的回复"), *record.forged);
    }
    return text;
}

QString checkText(const ExchangeRecord& record) {
    QString text;
    for (const auto& note : record.notes) {
        text += fromUtf8(note) + u'\n';
    }
    if (certificateFailed(record)) {
        text += fromUtf8(certificateHint()) + u'\n';
    }
    if (!record.check) {
        return text;
    }
    if (!text.isEmpty()) {
        text += u'\n';
    }
    if (decryptionFailed(record)) {
        // Its findings would be about an empty document, not about the server's reply.
        text += QStringLiteral("回复未能解密，其内容没有检查（见“解密后”）\n");
        return text;
    }
    if (record.check->findings.empty()) {
        text += record.check->noReply
                    ? QStringLiteral("平台接受：没有被动回复（空或 success），粉丝看不到任何内容\n")
                    : QStringLiteral("平台检查没有发现问题\n");
    } else if (!record.check->hasErrors()) {
        text += QStringLiteral("平台接受这个回复，只有下面的提醒\n");
    }
    // An error is what the platform rejects; a warning it lets through.
    for (const auto& finding : record.check->findings) {
        text +=
            (finding.severity == vantrel::platform::Severity::Error ? QStringLiteral("问题：")
                                                                    : QStringLiteral("提醒：")) +
            fromUtf8(finding.text) + u'\n';
    }
    return text;
}

QString latencyText(const ExchangeRecord& record) {
    const auto* delivery = record.lastDelivery();
    if (delivery == nullptr) {
        return {};
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delivery->latency);
    QString text = QStringLiteral("耗时 %1 ms（平台时限 %2 ms）")
                       .arg(ms.count())
                       .arg(platform::kReplyDeadline.count());
    if (delivery->latency > platform::kReplyDeadline) {
        text += QStringLiteral("：超时，平台不会等这么久");
    }
    return text;
}

QString historyTitle(const HistoryEntry& entry) {
    const auto& record = entry.record;
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(record.started.time_since_epoch());
    const QString clock =
        QDateTime::fromMSecsSinceEpoch(since.count()).toString(QStringLiteral("HH:mm:ss"));
    QString outcome;
    if (entry.cancelled) {
        outcome = QStringLiteral("已取消");
    } else if (const auto* delivery = record.lastDelivery()) {
        outcome = delivery->outcome.kind == net::OutcomeKind::OtherFailure
                      ? QStringLiteral("无回复")
                      : fromUtf8(delivery->outcome.statusLine);
    }
    QStringList parts{clock, fromUtf8(actionTitle(record.order.action)),
                      modeTitle(record.order.encryption.mode)};
    if (record.order.action != AdvancedAction::VerifyUrl) { // a handshake has no push type
        parts << fromUtf8(record.order.typeId);
    }
    parts << outcome << (record.succeeded ? QStringLiteral("✓") : QStringLiteral("✗"));
    parts.removeAll(QString());
    return parts.join(QStringLiteral("  "));
}

} // namespace vantrel::ui
