#include "cli/common/exchange_setup.h"

#include "message/system_text.h"
#include "platform/reply_check.h"
#include "platform/user_text.h"

#include <QFile>
#include <QString>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace vantrel::cli {

std::optional<std::string> setUpClient(const SendPlan& plan, net::HttpClient& client,
                                       const Report& report) {
    // vantrel-send reaches deployed servers; the window keeps to plain http.
    client.tls().enabled = true;
    client.tls().caFile = plan.caFile;
    if (!plan.caFile.empty()) {
        // Said before anything is sent, rather than as a failed handshake later.
        QFile file(QString::fromLocal8Bit(plan.caFile));
        if (!file.open(QIODevice::ReadOnly)) {
            return translated("ExchangeSetup", "cannot read CA file %1: %2")(
                utf8FromSystem(plan.caFile), file.errorString());
        }
    }
    client.tls().insecure = plan.insecure;
    if (plan.insecure) {
        report.say(translated("ExchangeSetup",
                              "--insecure: the https server's certificate and host name are NOT "
                              "verified; anyone on the path can read and change this exchange")());
    }
    if (!plan.platform.enabled) {
        return std::nullopt;
    }
    client.request().style = net::RequestStyle::Platform;
    for (const auto& edit : plan.headerEdits) {
        if (auto refused = client.request().headers.edit(edit)) {
            // The client's refusal is net/'s text: a technical reason, left in English.
            return translated("ExchangeSetup", "--header \"%1\": %2")(edit, *refused);
        }
    }
    return std::nullopt;
}

net::ExchangeLimits limitsFor(const SendPlan& plan, bool platformDelivery) {
    net::ExchangeLimits limits;
    if (platformDelivery) {
        limits.reply = platform::kReplyDeadline;
    }
    if (plan.timeout) {
        limits.connect = *plan.timeout;
        limits.reply = *plan.timeout;
    }
    return limits;
}

std::optional<std::string> readGivenBody(const std::string& path, std::string& error) {
    if (path == "-") {
        std::ostringstream text;
        text << std::cin.rdbuf();
        return text.str();
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = translated("ExchangeSetup", "--body: cannot read \"%1\"")(path);
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace vantrel::cli
