// JSON bodies of the API's POST calls, through the whole service: Boost.JSON, the menu
// rules, the message checks, the call log. The first byte picks the endpoint.

#include "fuzz_check.h"
#include "platform/api/api_service.h"

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

using namespace vantrel::platform::api;

struct Fixture {
    std::unique_ptr<ApiService> service;
    std::string token;

    Fixture() {
        std::string error;
        ApiSettings settings;
        settings.appId = "wxfuzz";
        settings.secret = "fuzzsecret";
        settings.customMessagesPerInteraction = 1 << 30;
        service = std::make_unique<ApiService>(ApiState::open(":memory:", error), settings);
        service->notePush("oA", "text", "");
        vantrel::net::ServerRequest request;
        request.method = "GET";
        request.target =
            "/cgi-bin/token?grant_type=client_credential&appid=wxfuzz&secret=fuzzsecret";
        const auto reply = boost::json::parse(service->handle(request).body);
        token = std::string(reply.at("access_token").as_string());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    static const char* const kPaths[] = {
        "/cgi-bin/menu/create",           "/cgi-bin/message/custom/send",
        "/cgi-bin/message/custom/typing", "/cgi-bin/message/template/send",
        "/cgi-bin/user/info/batchget",    "/cgi-bin/qrcode/create",
        "/cgi-bin/stable_token",          "/cgi-bin/message/mass/sendall",
        "/cgi-bin/message/mass/send",     "/cgi-bin/message/mass/preview",
        "/cgi-bin/message/mass/delete",   "/cgi-bin/message/mass/get",
    };
    if (size == 0) {
        return 0;
    }
    vantrel::net::ServerRequest request;
    request.method = "POST";
    request.target =
        std::string(kPaths[data[0] % std::size(kPaths)]) + "?access_token=" + fixture.token;
    request.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto reply = fixture.service->handle(request);
    boost::system::error_code ec;
    const auto answer = boost::json::parse(reply.body, ec);
    vantrel::fuzz::require(!ec && answer.is_object(), "every answer is a JSON object");
    if (request.target.starts_with("/cgi-bin/menu/create") && answer.at("errcode") == 0) {
        // What was accepted reads back in both of the platform's shapes.
        request.method = "GET";
        request.body.clear();
        for (const char* path : {"/cgi-bin/menu/get", "/cgi-bin/get_current_selfmenu_info"}) {
            request.target = std::string(path) + "?access_token=" + fixture.token;
            const auto back = boost::json::parse(fixture.service->handle(request).body, ec);
            vantrel::fuzz::require(!ec && !back.as_object().contains("errcode"),
                                   "an accepted menu reads back");
        }
    }
    return 0;
}
