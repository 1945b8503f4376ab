#pragma once
// One API call as the handlers see it and what they answer, with the helpers every handler
// uses to read a JSON body and answer the platform's way. Shared by the files that hold
// ApiService's handlers; not part of its interface.

#include "platform/api/api_service.h"
#include "platform/api/query_string.h"

#include <boost/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform::api {
namespace json = boost::json;

inline constexpr std::size_t kMaxJsonBytes = 1024 * 1024;

inline std::string_view stringMember(const json::value& value, std::string_view name) {
    const auto* object = value.if_object();
    const auto* member = object ? object->if_contains(name) : nullptr;
    return member && member->is_string() ? std::string_view(member->get_string())
                                         : std::string_view{};
}

inline const json::value* member(const json::value& value, std::string_view name) {
    const auto* object = value.if_object();
    return object ? object->if_contains(name) : nullptr;
}

inline std::string queryValue(const Target& target, const std::string& name) {
    const auto found = target.query.find(name);
    return found == target.query.end() ? std::string{} : found->second;
}

struct ApiService::Call {
    const net::ServerRequest& request;
    Target target;
    std::int64_t atMs = 0;
    json::value body;

    std::int64_t now() const { return atMs / 1000; }
    std::string query(const std::string& name) const { return queryValue(target, name); }
};

struct ApiService::Answer {
    std::optional<ApiError> error; // or the JSON below
    json::object json;
    int status = 200;
    // A reply that is not JSON (media/get).
    std::string raw;
    std::string rawType;
    std::vector<net::HeaderField> headers;
    std::string note;
    std::string requestSummary;  // kept instead of the body (multipart)
    std::function<void()> after; // runs once the call is committed
};

// Reads the body as a JSON object; the error the platform gives when it is not one.
inline std::optional<ApiError> readJson(ApiService::Call& call) {
    const auto& body = call.request.body;
    if (body.empty()) {
        return errors::kEmptyPostData;
    }
    if (body.size() > kMaxJsonBytes) {
        return errors::kDataFormat;
    }
    boost::system::error_code ec;
    call.body = json::parse(body, ec);
    if (ec || !call.body.is_object()) {
        return errors::kDataFormat;
    }
    return std::nullopt;
}

inline ApiService::Answer failed(ApiError error, std::string note = {}) {
    ApiService::Answer answer;
    answer.error = error;
    answer.note = std::move(note);
    return answer;
}

inline ApiService::Answer ok(json::object extra = {}) {
    ApiService::Answer answer;
    answer.json = {{"errcode", 0}, {"errmsg", "ok"}};
    for (auto& [name, value] : extra) {
        answer.json[name] = std::move(value);
    }
    return answer;
}

} // namespace vantrel::platform::api
