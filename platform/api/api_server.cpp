#include "platform/api/api_server.h"

#include <boost/asio/ip/address.hpp>

namespace vantrel::platform::api {

ApiServer::ApiServer(ApiService& service) : service_(service) {}

ApiServer::~ApiServer() {
    stop();
}

void ApiServer::setFailureLog(net::HttpServer::FailureLog log) {
    failureLog_ = std::move(log);
}

std::string ApiServer::start(const ApiServerOptions& options) {
    stop();
    auto server = std::make_unique<net::HttpServer>(
        net::HttpServer::AsyncHandler(
            [this](const net::ServerRequest& request, net::HttpServer::Respond respond) {
                service_.handle(request, std::move(respond), later_);
            }),
        options.limits);
    // A call's reply waits for its batch's commit, queued on the server behind the requests
    // already read, so that those join the same transaction.
    later_ = [raw = server.get()](std::function<void()> task) { raw->post(std::move(task)); };
    server->setFailureLog(failureLog_);
    server->setRefusalReply(
        [this](int status, const std::string& why) { return service_.refuse(status, why); });
    if (options.tls) {
        if (auto failed = server->useTls(*options.tls); !failed.empty()) {
            return failed;
        }
    }
    if (auto failed = server->listen(options.host, options.port); !failed.empty()) {
        return failed;
    }
    server->start(options.threads);
    server_ = std::move(server);
    host_ = options.host;
    return {};
}

void ApiServer::stop() {
    if (server_) {
        server_->stop();
        // The calls of an open batch are committed and their replies dropped with the
        // connections, before the server they would be written to is gone.
        service_.settle();
        server_.reset();
    }
}

std::string ApiServer::baseUrl() const {
    if (!server_) {
        return {};
    }
    const bool v6 = host_.find(':') != std::string::npos;
    return std::string(server_->usesTls() ? "https://" : "http://") + (v6 ? "[" : "") + host_ +
           (v6 ? "]" : "") + ":" + std::to_string(server_->port());
}

bool isLoopback(const std::string& host) {
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(host, ec);
    return !ec && address.is_loopback();
}

} // namespace vantrel::platform::api
