#include "platform/api/push_back.h"

#include "message/xml_text.h"
#include "platform/delivery.h"
#include "platform/value_source.h"

namespace vantrel::platform::api {
namespace {

std::string head(const std::string& accountId, const std::string& openid, std::int64_t seconds,
                 const std::string& event) {
    return "<xml><ToUserName>" + xml::cdataSection(accountId) + "</ToUserName>\n<FromUserName>" +
           xml::cdataSection(openid) + "</FromUserName>\n<CreateTime>" + std::to_string(seconds) +
           "</CreateTime>\n<MsgType><![CDATA[event]]></MsgType>\n<Event>" +
           xml::cdataSection(event) + "</Event>\n";
}

} // namespace

ComposedPush templateJobFinished(const std::string& accountId, const std::string& openid,
                                 std::int64_t seconds, std::uint64_t msgId,
                                 const std::string& status) {
    return {head(accountId, openid, seconds, "TEMPLATESENDJOBFINISH") + "<MsgID>" +
                std::to_string(msgId) + "</MsgID>\n<Status>" + xml::cdataSection(status) +
                "</Status>\n</xml>",
            accountId, openid, seconds};
}

ComposedPush massJobFinished(const std::string& accountId, std::int64_t seconds, std::int64_t msgId,
                             const std::string& status, const MassCounts& counts) {
    const std::string helper = "mphelper";
    // CheckState 1: not judged a reprint, sent as it is.
    return {head(accountId, helper, seconds, "MASSSENDJOBFINISH") + "<MsgID>" +
                std::to_string(msgId) + "</MsgID>\n<Status>" + xml::cdataSection(status) +
                "</Status>\n<TotalCount>" + std::to_string(counts.total) +
                "</TotalCount>\n<FilterCount>" + std::to_string(counts.filtered) +
                "</FilterCount>\n<SentCount>" + std::to_string(counts.sent) +
                "</SentCount>\n<ErrorCount>" + std::to_string(counts.errors) +
                "</ErrorCount>\n<CopyrightCheckResult>\n<Count>0</Count>\n<ResultList>"
                "</ResultList>\n<CheckState>1</CheckState>\n</CopyrightCheckResult>\n</xml>",
            accountId, helper, seconds};
}

ComposedPush qrCodeScanned(const std::string& accountId, const std::string& openid,
                           std::int64_t seconds, bool alreadyFollows, const std::string& scene,
                           const std::string& ticket) {
    const auto key = alreadyFollows ? scene : "qrscene_" + scene;
    return {head(accountId, openid, seconds, alreadyFollows ? "SCAN" : "subscribe") + "<EventKey>" +
                xml::cdataSection(key) + "</EventKey>\n<Ticket>" + xml::cdataSection(ticket) +
                "</Ticket>\n</xml>",
            accountId, openid, seconds};
}

PushBack::PushBack(Report report) : report_(std::move(report)), worker_([this] { work(); }) {}

PushBack::~PushBack() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void PushBack::setServer(const DeveloperServer& server) {
    std::lock_guard lock(mutex_);
    server_ = server;
}

DeveloperServer PushBack::server() const {
    std::lock_guard lock(mutex_);
    return server_;
}

void PushBack::send(const std::string& event, ComposedPush push) {
    {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(event, std::move(push));
    }
    wake_.notify_all();
}

void PushBack::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void PushBack::work() {
    ValueSource values;
    net::HttpClient client;
    client.request().style = net::RequestStyle::Platform;
    net::ExchangeLimits limits;
    limits.reply = std::chrono::seconds(5); // the platform's deadline for any push
    while (true) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            return; // stopping, with nothing left
        }
        auto [event, composed] = std::move(queue_.front());
        queue_.pop_front();
        const auto server = server_;
        const bool stopping = stopping_;
        busy_ = true;
        lock.unlock();

        const auto xmlText = composed.xml;
        if (server.url.empty()) {
            report_(event, xmlText, 0, "not delivered: no developer server set");
        } else {
            client.tls() = server.tls;
            client.tls().enabled = true;
            const auto push = prepareComposedPush(std::move(composed), server.url, server.token,
                                                  server.encryption, values);
            const auto delivered =
                deliverPush(client, push, limits, stopping ? 1 : kPlatformDeliveries).back();
            const auto& outcome = delivered.outcome;
            report_(event, xmlText, outcome.statusCode,
                    outcome.error == net::TransportError::None ? outcome.statusLine
                                                               : outcome.reason);
        }
        lock.lock();
        busy_ = false;
        if (queue_.empty()) {
            idle_.notify_all();
        }
    }
}

} // namespace vantrel::platform::api
