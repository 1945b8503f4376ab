// Mass sends (群发): to every follower or a tag, to a list of openids, a preview to one,
// and a sent one's status read back or deleted. Each finished send is followed by the
// platform's MASSSENDJOBFINISH push to the developer's server.
// https://developers.weixin.qq.com/doc/offiaccount/Message_Management/Batch_Sends_and_Originality_Checks.html

#include "platform/api/api_call.h"

#include <algorithm>
#include <array>

namespace vantrel::platform::api {
namespace {

constexpr std::size_t kMaxOpenIds = 10000;
constexpr std::int64_t kClientMsgIdSeconds = 24 * 3600;

// What a mass message of each type must carry; the error the platform gives otherwise.
std::optional<ApiService::Answer> contentRefused(const json::value& body) {
    const auto type = stringMember(body, "msgtype");
    static constexpr std::array kTypes{"mpnews", "text", "voice", "image", "mpvideo", "wxcard"};
    if (std::find(kTypes.begin(), kTypes.end(), type) == kTypes.end()) {
        return failed(errors::kInvalidMessageType);
    }
    // Images go as "images" with a list since 2020, or as one "image" as before.
    const auto* content = member(body, type == "image" && member(body, "images") ? "images" : type);
    if (!content || !content->is_object()) {
        return failed(errors::kDataFormat, "no \"" + std::string(type) + "\" object");
    }
    if (type == "text") {
        if (stringMember(*content, "content").empty()) {
            return failed(errors::kEmptyContent);
        }
    } else if (type == "wxcard") {
        if (stringMember(*content, "card_id").empty()) {
            return failed(errors::kArgument, "no card_id");
        }
    } else if (const auto* ids = member(*content, "media_ids")) {
        if (!ids->is_array() || ids->get_array().empty()) {
            return failed(errors::kMissingMediaId, "media_ids is not a list of ids");
        }
    } else if (stringMember(*content, "media_id").empty()) {
        // Mass sends take permanent material, which is not played here: any id is taken.
        return failed(errors::kMissingMediaId);
    }
    return std::nullopt;
}

std::int64_t msgIdOf(const json::value& body) {
    const auto* id = member(body, "msg_id");
    if (!id) {
        return 0;
    }
    if (id->is_string()) {
        // Some SDKs send the 64-bit id as a string, to keep its digits.
        try {
            return std::stoll(std::string(id->get_string()));
        } catch (const std::exception&) {
            return 0;
        }
    }
    return id->is_int64()    ? id->get_int64()
           : id->is_uint64() ? static_cast<std::int64_t>(id->get_uint64())
                             : 0;
}

} // namespace

ApiService::Answer ApiService::submitMass(Call& call, int totalCount, int filterCount) {
    MassJob job;
    job.msgType = std::string(stringMember(call.body, "msgtype"));
    job.clientMsgId = std::string(stringMember(call.body, "clientmsgid"));
    if (!job.clientMsgId.empty() &&
        state_->massJobByClientId(job.clientMsgId, call.now() - kClientMsgIdSeconds)) {
        return failed(errors::kClientMsgIdExists);
    }
    job.msgId = static_cast<std::int64_t>(++nextMsgId_);
    job.msgDataId = job.msgType == "mpnews" ? static_cast<std::int64_t>(++nextMsgId_) : 0;
    job.totalCount = totalCount;
    job.filterCount = filterCount;
    job.created = call.now();
    state_->putMassJob(job);

    auto answer = ok({{"msg_id", job.msgId}});
    answer.json["errmsg"] = "send job submission success";
    if (job.msgDataId != 0) {
        answer.json["msg_data_id"] = job.msgDataId;
    }
    auto push = massJobFinished(pushBack_.server().accountId, call.now(), job.msgId, "send success",
                                {totalCount, filterCount, filterCount, 0});
    answer.after = [this, push = std::move(push)] { pushBack_.send("MASSSENDJOBFINISH", push); };
    return answer;
}

ApiService::Answer ApiService::massSendAll(Call& call) {
    if (auto bad = readJson(call)) {
        return failed(*bad);
    }
    const auto* filter = member(call.body, "filter");
    if (!filter || !filter->is_object()) {
        return failed(errors::kDataFormat, "no \"filter\" object");
    }
    if (auto refused = contentRefused(call.body)) {
        return std::move(*refused);
    }
    const auto* toAll = member(*filter, "is_to_all");
    if (toAll && toAll->is_bool() && toAll->get_bool()) {
        const auto count = static_cast<int>(state_->subscribedCount());
        return submitMass(call, count, count);
    }
    // The followers played here carry no tags (the tags API is not simulated), so every
    // tag_id is one the account does not have, which the platform answers as busy.
    return failed(errors::kBusy, "no follower has a tag; tags are not yet simulated");
}

ApiService::Answer ApiService::massSend(Call& call) {
    if (auto bad = readJson(call)) {
        return failed(*bad);
    }
    const auto* list = member(call.body, "touser");
    if (!list || !list->is_array() || list->get_array().size() < 2 ||
        list->get_array().size() > kMaxOpenIds) {
        return failed(errors::kMassOpenIdListSize);
    }
    if (auto refused = contentRefused(call.body)) {
        return std::move(*refused);
    }
    // Openids that are not following are filtered out, as the platform filters them.
    int following = 0;
    for (const auto& item : list->get_array()) {
        const auto follower =
            item.is_string() ? state_->follower(std::string(item.get_string())) : std::nullopt;
        following += follower && follower->subscribed ? 1 : 0;
    }
    return submitMass(call, static_cast<int>(list->get_array().size()), following);
}

ApiService::Answer ApiService::massPreview(Call& call) {
    if (auto bad = readJson(call)) {
        return failed(*bad);
    }
    const std::string openid(stringMember(call.body, "touser"));
    const bool byWeChatId = !stringMember(call.body, "towxname").empty();
    if (!byWeChatId) {
        const auto follower = openid.empty() ? std::nullopt : state_->follower(openid);
        if (!follower) {
            return failed(errors::kInvalidOpenId);
        }
        if (!follower->subscribed) {
            return failed(errors::kRequireSubscribe);
        }
    }
    if (auto refused = contentRefused(call.body)) {
        return std::move(*refused);
    }
    auto answer = ok({{"msg_id", static_cast<std::int64_t>(++nextMsgId_)}});
    answer.json["errmsg"] = "preview success";
    if (byWeChatId && openid.empty()) {
        answer.note = "towxname taken unchecked: WeChat IDs are not played";
    }
    return answer;
}

ApiService::Answer ApiService::onMassJob(Call& call,
                                         const std::function<Answer(const MassJob&)>& then) {
    if (auto bad = readJson(call)) {
        return failed(*bad);
    }
    const auto msgId = msgIdOf(call.body);
    const auto job = msgId == 0 ? std::nullopt : state_->massJob(msgId);
    if (!job) {
        return failed(errors::kArgument, "no mass send has this msg_id");
    }
    return then(*job);
}

ApiService::Answer ApiService::massDelete(Call& call) {
    return onMassJob(call, [this](const MassJob& job) {
        state_->setMassStatus(job.msgId, "DELETE");
        return ok();
    });
}

ApiService::Answer ApiService::massGet(Call& call) {
    return onMassJob(call, [](const MassJob& job) {
        Answer answer;
        answer.json = {{"msg_id", job.msgId}, {"msg_status", job.status}};
        return answer;
    });
}

} // namespace vantrel::platform::api
