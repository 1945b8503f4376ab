#pragma once
// What the advanced window sends and what comes back, without widgets: an order made on
// the window's thread (the push already signed and encrypted, so what the window showed
// is what goes out), carried out on a worker thread by a client of the worker's own, and
// the record the window draws from.

#include "net/http_client.h"
#include "platform/encrypted_reply.h"
#include "platform/outgoing_push.h"
#include "platform/reply_check.h"
#include "platform/reply_content.h"
#include "ui/wait/background_work.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::ui {

enum class AdvancedAction {
    Send,            // 发送: one delivery, as long as the server takes
    VerifyUrl,       // 验证 URL: the handshake, then the same with a forged signature
    ProbeForgery,    // 伪造签名探测: the push, then the same push with a forged signature
    SimulateRetries, // 模拟重试: the platform's 5 seconds a delivery, three deliveries
};

std::string_view actionTitle(AdvancedAction action); // UTF-8, the button's caption

struct ExchangeOrder {
    AdvancedAction action = AdvancedAction::Send;
    std::string url; // UTF-8, as are all texts of an order
    std::string token;
    net::TlsSettings tls;
    platform::PushEncryption encryption;
    std::string typeId;
    // What the command line needs to send the same push: the values set in the form
    // (element name, value), or the body a person wrote.
    std::vector<std::pair<std::string, std::string>> fields;
    std::optional<std::string> editedBody;
    platform::ComposedPush composed;
    platform::OutgoingPush push;
    platform::PushKind kind = platform::PushKind::Unknown;
};

// The client as the advanced window uses it: the platform's request, https allowed.
void configureClient(net::HttpClient& client, const net::TlsSettings& tls);

struct DeliveryRecord {
    std::string request; // the bytes as sent, request line to body
    net::HttpOutcome outcome;
    std::chrono::microseconds latency{};
};

struct ExchangeRecord {
    ExchangeOrder order;
    std::chrono::system_clock::time_point started;
    std::vector<DeliveryRecord> deliveries; // the genuine requests, in order
    std::optional<DeliveryRecord> forged;   // the forged-signature request, when one went
    std::vector<std::string> notes;         // UTF-8: each delivery, each verdict
    // The reply as the platform reads it: decrypted in the encrypted modes.
    std::optional<platform::OpenedReply> opened; // when the reply was encrypted
    std::string judged;
    std::optional<platform::ReplyCheck> check; // pushes that got a 2xx reply
    platform::ReplyContent content;
    bool succeeded = false; // no finding, no failure

    const DeliveryRecord* lastDelivery() const {
        return deliveries.empty() ? nullptr : &deliveries.back();
    }
};

// Blocks until the order is carried out; every step has its own time limit, and a
// `cancel` that is cancelled ends the step in progress at once and sends nothing more.
// `deliveryEnded` sees the record as it stands after each request's answer.
ExchangeRecord runExchange(const ExchangeOrder& order, const net::Cancellation* cancel = nullptr,
                           const std::function<void(const ExchangeRecord&)>& deliveryEnded = {});

// One order carried out off the window's thread (runExchange on a BackgroundWork). Its
// signals come on the thread that made it. Destroying it mid-exchange cancels the
// exchange and waits for its thread, which the cancel ends at once.
class ExchangeRun : public QObject {
    Q_OBJECT
public:
    explicit ExchangeRun(ExchangeOrder order, QObject* parent = nullptr);

    // Ends the exchange where it stands: no further request goes out, and neither
    // deliveryEnded nor finished comes any more; `ended` still does.
    void cancel() { work_.cancel(); }
    bool running() const { return work_.running(); }

signals:
    void deliveryEnded(const vantrel::ui::ExchangeRecord& soFar);
    void finished(const vantrel::ui::ExchangeRecord& record);
    // Last, cancelled or not, once the worker thread is joined.
    void ended();

private:
    ExchangeRecord record_; // the worker's until `work_` has finished
    BackgroundWork work_;   // after record_: its thread writes there
};

} // namespace vantrel::ui
