#include "platform/api/api_service.h"

#include "platform/api/api_call.h"

#include "platform/api/menu_rules.h"
#include "platform/api/multipart.h"
#include "platform/api/query_string.h"
#include "platform/value_source.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <boost/json.hpp>

#include <algorithm>
#include <array>
#include <iterator>
#include <random>

namespace vantrel::platform::api {
namespace json = boost::json;

namespace {

constexpr std::int64_t kWindowSeconds = 48 * 3600;
constexpr std::int64_t kTemporaryMediaSeconds = 3 * 24 * 3600;
constexpr std::size_t kLoggedBodyBytes = 64 * 1024;
constexpr std::size_t kMaxBatchUsers = 100;
constexpr int kMaxUserGet = 10000;
constexpr const char* kJsonType = "application/json; encoding=utf-8";

std::string randomText(std::size_t length, std::string_view alphabet) {
    std::string bytes(length, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(length)) != 1) {
        throw std::runtime_error("no random bytes from OpenSSL");
    }
    for (auto& c : bytes) {
        c = alphabet[static_cast<unsigned char>(c) % alphabet.size()];
    }
    return bytes;
}

constexpr std::string_view kTokenAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";

// Tokens as the platform issues them: a two-digit generation, '_' and characters of
// A-Z a-z 0-9 _ -, 136 in all (the platform asks callers to keep room for 512).
std::string newToken() {
    return "86_" + randomText(133, kTokenAlphabet);
}

// The platform appends a request id to every error message; some SDKs print it.
std::string withRequestId(const char* message) {
    return std::string(message) + " rid: " + randomText(8, "0123456789abcdef") + "-" +
           randomText(8, "0123456789abcdef") + "-" + randomText(8, "0123456789abcdef");
}

bool sameSecret(const std::string& given, const std::string& expected) {
    // Constant time over the expected length, whatever the caller sends.
    std::string padded = given;
    padded.resize(expected.size());
    const bool same = CRYPTO_memcmp(padded.data(), expected.data(), expected.size()) == 0;
    return same && given.size() == expected.size() && !expected.empty();
}

bool isSecretName(std::string_view name) {
    return name == "secret" || name == "access_token";
}

void blank(json::value& value) {
    if (auto* object = value.if_object()) {
        for (auto& [name, item] : *object) {
            if (isSecretName(name) && item.is_string()) {
                item = "***";
            } else {
                blank(item);
            }
        }
    } else if (auto* array = value.if_array()) {
        for (auto& item : *array) {
            blank(item);
        }
    }
}

} // namespace

std::string blankedQuery(const std::string& target) {
    const auto mark = target.find('?');
    if (mark == std::string::npos) {
        return {};
    }
    std::string out;
    std::string_view rest = std::string_view(target).substr(mark + 1);
    while (!rest.empty()) {
        const auto end = rest.find('&');
        const auto pair = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const auto equals = pair.find('=');
        if (!out.empty()) {
            out += '&';
        }
        if (equals != std::string_view::npos &&
            isSecretName(percentDecoded(pair.substr(0, equals)))) {
            out += std::string(pair.substr(0, equals)) + "=***";
        } else {
            out += pair;
        }
    }
    return out;
}

std::string blankedJson(const std::string& body) {
    if (body.empty()) {
        return {};
    }
    if (body.size() > kLoggedBodyBytes) {
        return "(" + std::to_string(body.size()) + " bytes, not kept)";
    }
    // A name can hide in JSON only behind an escape; without one, and without either
    // name, there is nothing to blank and the body is kept as it came.
    if (body.find('\\') == std::string::npos && body.find("secret") == std::string::npos &&
        body.find("access_token") == std::string::npos) {
        return body;
    }
    boost::system::error_code ec;
    auto value = json::parse(body, ec);
    if (ec) {
        if (body.find("secret") != std::string::npos ||
            body.find("access_token") != std::string::npos) {
            return "(not JSON; withheld, since it names a secret)";
        }
        return body;
    }
    blank(value);
    return json::serialize(value);
}

ApiService::ApiService(std::unique_ptr<ApiState> state, ApiSettings settings)
    : state_(std::move(state)), settings_(std::move(settings)), clock_([] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
              .count();
      }),
      nextMsgId_(static_cast<std::uint64_t>(std::random_device{}()) << 20),
      pushBack_([this](const std::string& event, const std::string& xml, int status,
                       const std::string& outcome) { logPushBack(event, xml, status, outcome); }) {}

ApiService::~ApiService() {
    settle();
}

void ApiService::setClock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

std::int64_t ApiService::nowMs() const {
    return clock_();
}

void ApiService::setDeveloperServer(const DeveloperServer& server) {
    pushBack_.setServer(server);
}

void ApiService::setCallObserver(CallObserver observer) {
    std::lock_guard lock(observerMutex_);
    observer_ = std::move(observer);
}

void ApiService::observe(const CallRecord& record) {
    std::lock_guard lock(observerMutex_);
    if (observer_) {
        observer_(record);
    }
}

namespace {

json::object errorJson(const ApiError& error) {
    return {
        {"errcode", error.code},
        {"errmsg", error.code == 0 ? std::string(error.message) : withRequestId(error.message)}};
}

} // namespace

net::ServerReply ApiService::handle(const net::ServerRequest& request) {
    net::ServerReply out;
    handle(
        request, [&out](net::ServerReply reply) { out = std::move(reply); }, Later{});
    return out;
}

void ApiService::handle(const net::ServerRequest& request, net::HttpServer::Respond respond,
                        const Later& later) {
    auto target = parseTarget(request.target);
    std::optional<FaultRule> fault;
    if (target) {
        fault = faults_.draw(target->path);
    }
    // What the log keeps of the request is known before the call runs; made outside the
    // lock, so concurrent calls wait only for the state. An upload is summarised by its
    // handler instead.
    const auto* contentType = request.header("Content-Type");
    const bool multipart = contentType && contentType->find("multipart/") != std::string::npos;
    Waiting waiting;
    waiting.respond = std::move(respond);
    CallRecord& record = waiting.record;
    record.method = request.method;
    record.query = blankedQuery(request.target);
    if (!multipart) {
        record.request = blankedJson(request.body);
    }
    Answer answer;
    std::string replyBody; // the JSON sent, serialized once for the reply and the log
    Closed closed;
    {
        std::lock_guard lock(mutex_);
        Call call{
            request, target ? *target : Target{request.target.substr(0, 200), {}}, clock_(), {}};
        const auto fill = [&] {
            record.atMs = call.atMs;
            record.path = call.target.path;
            if (!answer.requestSummary.empty()) {
                record.request = answer.requestSummary;
            } else if (multipart) {
                record.request = blankedJson(request.body);
            }
            record.status = answer.status;
            record.errcode = answer.error ? answer.error->code : 0;
            if (!answer.raw.empty()) {
                replyBody.clear();
                record.reply =
                    "(" + std::to_string(answer.raw.size()) + " bytes of " + answer.rawType + ")";
            } else {
                replyBody = json::serialize(answer.error ? errorJson(*answer.error) : answer.json);
                record.reply = blankedJson(replyBody);
            }
            record.note = answer.note;
            if (fault) {
                record.note += (record.note.empty() ? "" : "; ") + std::string("fault: ") +
                               faultName(fault->kind);
            }
        };
        if (batchOpen_ && !state_->inTransaction()) {
            closed = closeBatchLocked(); // given up by SQLite: its calls are answered as failed
        }
        bool inSavepoint = false;
        try {
            openBatchLocked(later);
            state_->savepoint();
            inSavepoint = true;
            if (!target) {
                answer.status = 404;
                answer.error = errors::kUnauthorized;
                answer.note = "not a path";
            } else if (fault && fault->kind == FaultKind::Busy) {
                answer.error = errors::kBusy;
            } else if (fault && fault->kind == FaultKind::Quota) {
                answer.error = errors::kQuota;
            } else {
                answer = dispatch(call);
            }
            fill();
            record.id = state_->logCall(record);
            state_->release();
        } catch (const std::exception& failure) {
            if (inSavepoint) {
                try {
                    state_->rollbackCall();
                } catch (const std::exception&) {
                    state_->rollback(); // the batch goes too; its commit answers for it
                }
            }
            answer = Answer{};
            answer.error = errors::kBusy;
            answer.note = failure.what();
            fill();
            try {
                record.id = state_->logCall(record);
            } catch (const std::exception&) {
                record.note += "; not logged";
            }
        }
        waiting.after = std::move(answer.after);
        auto& reply = waiting.reply;
        reply.status = answer.status;
        if (!answer.raw.empty()) {
            reply.contentType = answer.rawType;
            reply.body = std::move(answer.raw);
            reply.headers = std::move(answer.headers);
        } else {
            reply.contentType = kJsonType;
            reply.body = std::move(replyBody);
        }
        if (fault && fault->kind == FaultKind::Slow) {
            reply.delay = fault->delay;
        } else if (fault && fault->kind == FaultKind::Drop) {
            reply.drop = true;
        }
        if (batchOpen_) {
            batch_.push_back(std::move(waiting));
            if (!later || !batchLater_ || batch_.size() >= kMaxBatchCalls) {
                auto more = closeBatchLocked();
                std::move(more.calls.begin(), more.calls.end(), std::back_inserter(closed.calls));
            }
        } else {
            // No batch could be opened: nothing of the call is waiting for a commit.
            closed.calls.push_back(std::move(waiting));
        }
    }
    finish(std::move(closed));
}

void ApiService::openBatchLocked(const Later& later) {
    if (batchOpen_) {
        return;
    }
    state_->begin();
    batchOpen_ = true;
    batchLater_ = later;
    if (later) {
        try {
            later([this, generation = batchGeneration_] { commitLater(generation, 0); });
        } catch (const std::exception&) {
            batchLater_ = nullptr; // no commit to wait for: this call's closes the batch
        }
    }
}

ApiService::Closed ApiService::closeBatchLocked() {
    Closed closed;
    closed.calls = std::move(batch_);
    batch_.clear();
    batchOpen_ = false;
    batchLater_ = nullptr;
    ++batchGeneration_;
    std::string failed;
    if (!state_->inTransaction()) {
        failed = "the state's transaction was given up";
    } else {
        try {
            state_->commit();
        } catch (const std::exception& failure) {
            failed = failure.what();
            try {
                state_->rollback();
            } catch (const std::exception&) {
            }
        }
    }
    if (!failed.empty()) {
        // Not in the file, so no reply may say it is done.
        const auto body = json::serialize(errorJson(errors::kBusy));
        for (auto& call : closed.calls) {
            call.after = nullptr;
            call.reply.status = 200;
            call.reply.contentType = kJsonType;
            call.reply.headers.clear();
            call.reply.body = body;
            call.record.errcode = errors::kBusy.code;
            call.record.reply = body;
            call.record.note +=
                (call.record.note.empty() ? "" : "; ") + std::string("not committed: ") + failed;
        }
    }
    return closed;
}

void ApiService::finish(Closed closed) {
    for (auto& call : closed.calls) {
        // The call is in the file whatever its followers do: its reply goes out regardless,
        // and no other call of the batch is held up.
        try {
            if (call.after) {
                call.after();
            }
            observe(call.record);
        } catch (const std::exception&) {
        }
        if (call.respond) {
            call.respond(std::move(call.reply));
        }
    }
}

void ApiService::commitLater(std::uint64_t generation, std::size_t seen) {
    Closed closed;
    {
        std::lock_guard lock(mutex_);
        if (!batchOpen_ || batchGeneration_ != generation) {
            return; // committed already, by the cap or by another use of the state
        }
        if (batch_.size() != seen) {
            // Calls joined since this was queued, so more may be waiting behind it.
            batchLater_(
                [this, generation, seen = batch_.size()] { commitLater(generation, seen); });
            return;
        }
        closed = closeBatchLocked();
    }
    finish(std::move(closed));
}

void ApiService::settle() {
    Closed closed;
    {
        std::lock_guard lock(mutex_);
        if (batchOpen_) {
            closed = closeBatchLocked();
        }
    }
    finish(std::move(closed));
}

ApiService::Answer ApiService::dispatch(Call& call) {
    struct Route {
        std::string_view path;
        std::string_view method;
        bool needsToken;
        Answer (ApiService::*handler)(Call&);
    };
    static const std::array routes{
        Route{"/cgi-bin/token", "GET", false, &ApiService::token},
        Route{"/cgi-bin/stable_token", "POST", false, &ApiService::stableToken},
        Route{"/cgi-bin/menu/create", "POST", true, &ApiService::menuCreate},
        Route{"/cgi-bin/menu/get", "GET", true, &ApiService::menuGet},
        Route{"/cgi-bin/get_current_selfmenu_info", "GET", true, &ApiService::selfMenu},
        Route{"/cgi-bin/menu/delete", "GET", true, &ApiService::menuDelete},
        Route{"/cgi-bin/message/custom/send", "POST", true, &ApiService::customSend},
        Route{"/cgi-bin/message/custom/typing", "POST", true, &ApiService::customTyping},
        Route{"/cgi-bin/message/template/send", "POST", true, &ApiService::templateSend},
        Route{"/cgi-bin/media/upload", "POST", true, &ApiService::mediaUpload},
        Route{"/cgi-bin/media/get", "GET", true, &ApiService::mediaGet},
        Route{"/cgi-bin/user/info", "GET", true, &ApiService::userInfo},
        Route{"/cgi-bin/user/get", "GET", true, &ApiService::userGet},
        Route{"/cgi-bin/user/info/batchget", "POST", true, &ApiService::userBatchGet},
        Route{"/cgi-bin/qrcode/create", "POST", true, &ApiService::qrCodeCreate},
        Route{"/cgi-bin/message/mass/sendall", "POST", true, &ApiService::massSendAll},
        Route{"/cgi-bin/message/mass/send", "POST", true, &ApiService::massSend},
        Route{"/cgi-bin/message/mass/preview", "POST", true, &ApiService::massPreview},
        Route{"/cgi-bin/message/mass/delete", "POST", true, &ApiService::massDelete},
        Route{"/cgi-bin/message/mass/get", "POST", true, &ApiService::massGet},
    };
    const Route* route = nullptr;
    for (const auto& candidate : routes) {
        if (candidate.path == call.target.path) {
            route = &candidate;
        }
    }
    Answer answer;
    if (!route) {
        // An API the platform has and we do not yet play answers as one the account may
        // not use; anything else is not the platform's at all.
        const bool platformPath =
            call.target.path.starts_with("/cgi-bin/") || call.target.path.starts_with("/sns/") ||
            call.target.path.starts_with("/wxa/") || call.target.path.starts_with("/datacube/");
        answer.status = platformPath ? 200 : 404;
        answer.error = errors::kUnauthorized;
        answer.note = "not yet simulated: " + call.target.path;
        return answer;
    }
    // The platform takes a POST's GET-style calls and the reverse only where documented;
    // these answer as its servers do.
    if (route->method != call.request.method) {
        answer.error = route->method == "GET" ? errors::kRequireGet : errors::kRequirePost;
        return answer;
    }
    if (route->needsToken) {
        if (auto refused = checkAccessToken(call.query("access_token"))) {
            answer.error = refused;
            return answer;
        }
    }
    return (this->*route->handler)(call);
}

std::optional<ApiError> ApiService::checkAccessToken(const std::string& token) {
    if (token.empty()) {
        return errors::kMissingToken;
    }
    const auto stored = state_->token(token);
    const auto now = clock_() / 1000;
    if (!stored) {
        return errors::kInvalidCredential;
    }
    if (now >= stored->expires) {
        return errors::kTokenExpired;
    }
    if (stored->supersededAt && now >= *stored->supersededAt + settings_.tokenOverlap.count()) {
        return errors::kInvalidCredential;
    }
    return std::nullopt;
}

ApiService::Answer ApiService::issueToken(const std::string& kind, bool reuseValid) {
    const auto now = clock_() / 1000;
    if (reuseValid) {
        if (const auto current = state_->latestToken(kind); current && now < current->expires) {
            Answer answer;
            answer.json = {{"access_token", current->token},
                           {"expires_in", current->expires - now}};
            return answer;
        }
    }
    state_->supersedeTokens(kind, now);
    StoredToken token{newToken(), kind, now, now + settings_.tokenLifetime.count(), std::nullopt};
    state_->addToken(token);
    Answer answer;
    answer.json = {{"access_token", token.token}, {"expires_in", settings_.tokenLifetime.count()}};
    return answer;
}

namespace {

std::optional<ApiError> checkCredentials(std::string_view grantType, std::string_view appId,
                                         std::string_view secret, const ApiSettings& settings) {
    if (grantType != "client_credential") {
        return errors::kInvalidGrantType;
    }
    if (appId.empty()) {
        return errors::kMissingAppId;
    }
    if (appId != settings.appId) {
        return errors::kInvalidAppId;
    }
    if (secret.empty()) {
        return errors::kMissingSecret;
    }
    if (!sameSecret(std::string(secret), settings.secret)) {
        return errors::kInvalidSecret;
    }
    return std::nullopt;
}

} // namespace

// https://developers.weixin.qq.com/doc/offiaccount/Basic_Information/Get_access_token.html
ApiService::Answer ApiService::token(Call& call) {
    if (auto refused = checkCredentials(call.query("grant_type"), call.query("appid"),
                                        call.query("secret"), settings_)) {
        return failed(*refused);
    }
    // Each call issues a new token; the one before keeps working for the overlap.
    return issueToken("token", false);
}

// https://developers.weixin.qq.com/doc/offiaccount/Basic_Information/getStableAccessToken.html
ApiService::Answer ApiService::stableToken(Call& call) {
    if (auto bad = readJson(call)) {
        return failed(*bad);
    }
    if (auto refused = checkCredentials(stringMember(call.body, "grant_type"),
                                        stringMember(call.body, "appid"),
                                        stringMember(call.body, "secret"), settings_)) {
        return failed(*refused);
    }
    const auto* force = member(call.body, "force_refresh");
    if (!force || !force->is_bool() || !force->get_bool()) {
        return issueToken("stable_token", true);
    }
    // Forced refreshes are rationed: so many a day, the platform's day starting at midnight
    // Beijing time (UTC+8), and one too soon after the last refreshes nothing.
    const auto now = call.now();
    constexpr std::int64_t kBeijing = 8 * 3600;
    const auto dayStart = (now + kBeijing) / 86400 * 86400 - kBeijing;
    if (state_->forcedRefreshesSince(dayStart) >= settings_.forcedRefreshesPerDay) {
        return failed(errors::kQuota,
                      "force_refresh: " + std::to_string(settings_.forcedRefreshesPerDay) +
                          " a day used up");
    }
    if (const auto last = state_->lastForcedRefresh();
        last && now - *last < settings_.forcedRefreshInterval.count()) {
        auto answer = issueToken("stable_token", true);
        answer.note = "force_refresh within " +
                      std::to_string(settings_.forcedRefreshInterval.count()) +
                      " s of the last: not refreshed";
        return answer;
    }
    state_->noteForcedRefresh(now);
    return issueToken("stable_token", false);
}

ApiService::Answer ApiService::menuCreate(Call& call) {
    if (auto bad = readJson(call)) {
        return failed(*bad);
    }
    if (const auto broken = checkMenu(call.body); broken.code != 0) {
        return failed(broken);
    }
    state_->setMenu(json::serialize(storedMenu(call.body)), call.now());
    return ok();
}

ApiService::Answer ApiService::menuGet(Call&) {
    const auto stored = state_->menu();
    if (!stored) {
        return failed(errors::kMenuMissing);
    }
    Answer answer;
    answer.json = {{"menu", json::parse(*stored)}};
    return answer;
}

// https://developers.weixin.qq.com/doc/offiaccount/Custom_Menus/Querying_Custom_Menus.html
ApiService::Answer ApiService::selfMenu(Call&) {
    const auto stored = state_->menu();
    Answer answer;
    answer.json = {{"is_menu_open", stored ? 1 : 0}};
    if (stored) {
        answer.json["selfmenu_info"] = selfMenuInfo(json::parse(*stored));
    }
    return answer;
}

ApiService::Answer ApiService::menuDelete(Call&) {
    state_->deleteMenu();
    return ok();
}

std::optional<ApiError> ApiService::checkWindow(const std::string& openid, bool counts) {
    const auto follower = state_->follower(openid);
    if (!follower) {
        return errors::kInvalidOpenId;
    }
    const auto now = clock_() / 1000;
    if (!follower->subscribed || !follower->lastInteraction ||
        now - *follower->lastInteraction > kWindowSeconds) {
        return errors::kOutOfTime;
    }
    if (counts && follower->sentSinceInteraction >= settings_.customMessagesPerInteraction) {
        return errors::kOutOfCount;
    }
    return std::nullopt;
}

// https://developers.weixin.qq.com/doc/offiaccount/Message_Management/Service_Center_messages.html
ApiService::Answer ApiService::customSend(Call& call) {
    if (auto bad = readJson(call)) {
        return failed(*bad);
    }
    const std::string openid(stringMember(call.body, "touser"));
    if (openid.empty()) {
        return failed(errors::kInvalidOpenId);
    }
    const auto type = stringMember(call.body, "msgtype");
    const auto* content = member(call.body, type);
    static constexpr std::array kTypes{"text",    "image",  "voice",          "video",
                                       "music",   "news",   "mpnews",         "mpnewsarticle",
                                       "msgmenu", "wxcard", "miniprogrampage"};
    if (std::find(kTypes.begin(), kTypes.end(), type) == kTypes.end()) {
        return failed(errors::kInvalidMessageType);
    }
    if (!content || !content->is_object()) {
        return failed(errors::kDataFormat, "no \"" + std::string(type) + "\" object");
    }
    const auto needMedia = [&](std::string_view name, bool mustBeOurs) -> std::optional<ApiError> {
        const std::string id(stringMember(*content, name));
        if (id.empty()) {
            return errors::kMissingMediaId;
        }
        if (mustBeOurs && !state_->media(id)) {
            return errors::kInvalidMediaId;
        }
        return std::nullopt;
    };
    std::optional<ApiError> broken;
    if (type == "text") {
        if (stringMember(*content, "content").empty()) {
            broken = errors::kEmptyContent;
        }
    } else if (type == "image" || type == "voice" || type == "video") {
        broken = needMedia("media_id", true);
    } else if (type == "mpnews") {
        broken = needMedia("media_id", false); // permanent material, not played here
    } else if (type == "music") {
        broken = needMedia("thumb_media_id", true);
    } else if (type == "news") {
        // One article since 2018.
        const auto* articles = member(*content, "articles");
        if (!articles || !articles->is_array() || articles->get_array().empty()) {
            broken = errors::kEmptyNewsData;
        } else if (articles->get_array().size() > 1) {
            broken = errors::kArticleSize;
        }
    } else if (type == "msgmenu") {
        const auto* list = member(*content, "list");
        if (!list || !list->is_array() || list->get_array().empty()) {
            broken = errors::kDataFormat;
        }
    }
    if (broken) {
        return failed(*broken);
    }
    if (auto closed = checkWindow(openid, true)) {
        return failed(*closed);
    }
    state_->countCustomMessage(openid);
    return ok();
}

ApiService::Answer ApiService::customTyping(Call& call) {
    if (auto bad = readJson(call)) {
        return failed(*bad);
    }
    const std::string openid(stringMember(call.body, "touser"));
    const auto command = stringMember(call.body, "command");
    if (openid.empty()) {
        return failed(errors::kInvalidOpenId);
    }
    if (command != "Typing" && command != "CancelTyping") {
        return failed(errors::kArgument, "command is neither Typing nor CancelTyping");
    }
    if (auto closed = checkWindow(openid, false)) {
        return failed(*closed);
    }
    return ok();
}

ApiService::Answer ApiService::templateSend(Call& call) {
    if (auto bad = readJson(call)) {
        return failed(*bad);
    }
    const std::string openid(stringMember(call.body, "touser"));
    const auto follower = openid.empty() ? std::nullopt : state_->follower(openid);
    if (!follower) {
        return failed(errors::kInvalidOpenId);
    }
    if (!follower->subscribed) {
        return failed(errors::kRequireSubscribe);
    }
    if (stringMember(call.body, "template_id").empty()) {
        return failed(errors::kInvalidTemplateId);
    }
    const auto* data = member(call.body, "data");
    if (data && !data->is_object()) {
        return failed(errors::kDataFormat, "data is not an object");
    }
    const auto msgId = ++nextMsgId_;
    auto answer = ok({{"msgid", msgId}});
    const auto accountId = pushBack_.server().accountId;
    auto push = templateJobFinished(accountId, openid, call.now(), msgId, "success");
    answer.after = [this, push = std::move(push)] {
        pushBack_.send("TEMPLATESENDJOBFINISH", push);
    };
    return answer;
}

namespace {

struct MediaKind {
    std::string_view type;
    std::int64_t maxBytes;
    std::array<std::string_view, 4> extensions;
};

// https://developers.weixin.qq.com/doc/offiaccount/Asset_Management/New_temporary_materials.html
constexpr std::array kMediaKinds{
    MediaKind{"image", 10LL * 1024 * 1024, {"png", "jpeg", "jpg", "gif"}},
    MediaKind{"voice", 2LL * 1024 * 1024, {"amr", "mp3", "", ""}},
    MediaKind{"video", 10LL * 1024 * 1024, {"mp4", "", "", ""}},
    MediaKind{"thumb", 64LL * 1024, {"jpg", "jpeg", "", ""}},
};

std::string extensionOf(const std::string& filename) {
    const auto dot = filename.rfind('.');
    std::string extension = dot == std::string::npos ? std::string{} : filename.substr(dot + 1);
    for (auto& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

} // namespace

ApiService::Answer ApiService::mediaUpload(Call& call) {
    const auto type = call.query("type");
    const MediaKind* kind = nullptr;
    for (const auto& candidate : kMediaKinds) {
        if (candidate.type == type) {
            kind = &candidate;
        }
    }
    if (!kind) {
        return failed(errors::kInvalidMediaType);
    }
    const auto* contentType = call.request.header("Content-Type");
    const auto boundary = contentType ? formBoundary(*contentType) : std::nullopt;
    if (!boundary) {
        auto answer = failed(errors::kMissingMedia, "not multipart/form-data with a boundary");
        answer.requestSummary = "(" + std::to_string(call.request.body.size()) + " bytes, " +
                                (contentType ? *contentType : std::string("no Content-Type")) + ")";
        return answer;
    }
    const auto form = parseForm(call.request.body, *boundary);
    const FormPart* media = nullptr;
    for (const auto& part : form.parts) {
        if (part.name == "media") {
            media = &part;
        }
    }
    std::string summary = "multipart: " + std::to_string(form.parts.size()) + " part(s)";
    if (media) {
        summary +=
            ", media \"" + media->filename + "\" " + std::to_string(media->data.size()) + " bytes";
    }
    Answer answer;
    if (!form.error.empty()) {
        answer = failed(errors::kMissingMedia, "broken multipart: " + form.error);
    } else if (!media) {
        answer = failed(errors::kMissingMedia, "no part named media");
    } else if (media->data.empty()) {
        answer = failed(errors::kEmptyMedia);
    } else if (const auto extension = extensionOf(media->filename);
               extension.empty() || std::find(kind->extensions.begin(), kind->extensions.end(),
                                              extension) == kind->extensions.end()) {
        answer = failed(errors::kInvalidFileType);
    } else if (static_cast<std::int64_t>(media->data.size()) > kind->maxBytes) {
        answer = failed(errors::kInvalidMediaSize);
    } else {
        ValueSource values;
        StoredMedia stored{values.mediaId(),
                           std::string(kind->type),
                           media->filename,
                           media->contentType.empty() ? "application/octet-stream"
                                                      : media->contentType,
                           std::string(media->data),
                           call.now()};
        state_->putMedia(stored, settings_.maxMediaBytes);
        answer.json = {{"type", kind->type},
                       {kind->type == "thumb" ? "thumb_media_id" : "media_id", stored.id},
                       {"created_at", stored.created}};
    }
    answer.requestSummary = summary;
    return answer;
}

ApiService::Answer ApiService::mediaGet(Call& call) {
    const auto id = call.query("media_id");
    if (id.empty()) {
        return failed(errors::kMissingMediaId);
    }
    const auto stored = state_->media(id);
    if (!stored || call.now() - stored->created > kTemporaryMediaSeconds) {
        return failed(errors::kInvalidMediaId);
    }
    Answer answer;
    answer.raw = stored->bytes;
    answer.rawType = stored->contentType;
    answer.headers.push_back(
        {"Content-disposition", "attachment; filename=\"" + stored->filename + "\""});
    return answer;
}

namespace {

json::object userJson(const Follower& follower, const std::string& lang) {
    if (!follower.subscribed) {
        return {{"subscribe", 0}, {"openid", follower.openid}};
    }
    json::object user{{"subscribe", 1},
                      {"openid", follower.openid},
                      {"language", lang.empty() ? "zh_CN" : lang},
                      {"subscribe_time", follower.subscribeTime},
                      {"remark", ""},
                      {"groupid", 0},
                      {"tagid_list", json::array()},
                      {"subscribe_scene", "ADD_SCENE_OTHERS"},
                      {"qr_scene", 0},
                      {"qr_scene_str", ""}};
    // The platform stopped handing these out in 2021; a profile set here still shows them,
    // so a server's own display code has something to display.
    if (!follower.nickname.empty()) {
        user["nickname"] = follower.nickname;
    }
    if (!follower.avatar.empty()) {
        user["headimgurl"] = follower.avatar;
    }
    return user;
}

} // namespace

// https://developers.weixin.qq.com/doc/offiaccount/User_Management/Get_users_basic_information_UnionID.html
ApiService::Answer ApiService::userInfo(Call& call) {
    const auto openid = call.query("openid");
    if (openid.empty()) {
        return failed(errors::kMissingOpenId);
    }
    const auto follower = state_->follower(openid);
    if (!follower) {
        return failed(errors::kInvalidOpenId);
    }
    Answer answer;
    answer.json = userJson(*follower, call.query("lang"));
    return answer;
}

ApiService::Answer ApiService::userGet(Call& call) {
    const auto ids = state_->followerIds(call.query("next_openid"), kMaxUserGet);
    json::array list;
    for (const auto& id : ids) {
        list.push_back(json::value(id));
    }
    Answer answer;
    answer.json = {{"total", state_->subscribedCount()},
                   {"count", ids.size()},
                   {"data", json::object{{"openid", std::move(list)}}},
                   {"next_openid", ids.empty() ? std::string{} : ids.back()}};
    return answer;
}

ApiService::Answer ApiService::userBatchGet(Call& call) {
    if (auto bad = readJson(call)) {
        return failed(*bad);
    }
    const auto* list = member(call.body, "user_list");
    if (!list || !list->is_array() || list->get_array().empty() ||
        list->get_array().size() > kMaxBatchUsers) {
        return failed(errors::kInvalidOpenIdList);
    }
    json::array users;
    for (const auto& item : list->get_array()) {
        const auto follower = state_->follower(std::string(stringMember(item, "openid")));
        if (!follower) {
            return failed(errors::kInvalidOpenId);
        }
        users.push_back(userJson(*follower, std::string(stringMember(item, "lang"))));
    }
    Answer answer;
    answer.json = {{"user_info_list", std::move(users)}};
    return answer;
}

// https://developers.weixin.qq.com/doc/offiaccount/Account_Management/Generating_a_Parametric_QR_Code.html
ApiService::Answer ApiService::qrCodeCreate(Call& call) {
    if (auto bad = readJson(call)) {
        return failed(*bad);
    }
    const auto action = stringMember(call.body, "action_name");
    const bool permanent = action == "QR_LIMIT_SCENE" || action == "QR_LIMIT_STR_SCENE";
    const bool byString = action == "QR_STR_SCENE" || action == "QR_LIMIT_STR_SCENE";
    if (!permanent && !byString && action != "QR_SCENE") {
        return failed(errors::kInvalidActionInfo, "unknown action_name");
    }
    const auto* info = member(call.body, "action_info");
    const auto* scene = info ? member(*info, "scene") : nullptr;
    std::string sceneText;
    if (byString) {
        sceneText = scene ? std::string(stringMember(*scene, "scene_str")) : std::string{};
        if (sceneText.empty() || sceneText.size() > 64) {
            return failed(errors::kInvalidActionInfo, "scene_str not 1 to 64 characters");
        }
    } else {
        const auto* id = scene ? member(*scene, "scene_id") : nullptr;
        const auto number = id && id->is_int64() ? id->get_int64() : 0;
        const std::int64_t highest = permanent ? 100000 : 4294967295LL;
        if (number <= 0 || number > highest) {
            return failed(errors::kInvalidActionInfo, "scene_id out of range");
        }
        sceneText = std::to_string(number);
    }
    std::int64_t expireSeconds = 0;
    if (!permanent) {
        const auto* given = member(call.body, "expire_seconds");
        expireSeconds = given && given->is_int64() ? given->get_int64() : 60;
        expireSeconds = std::clamp<std::int64_t>(expireSeconds, 1, 2592000);
    }
    const auto ticket =
        randomText(96, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    const auto code = randomText(22, kTokenAlphabet);
    state_->putQrCode(ticket, sceneText,
                      permanent ? std::numeric_limits<std::int64_t>::max()
                                : call.now() + expireSeconds);
    Answer answer;
    answer.json = {{"ticket", ticket}, {"url", "http://weixin.qq.com/q/" + code}};
    if (!permanent) {
        answer.json["expire_seconds"] = expireSeconds;
    }
    return answer;
}

void ApiService::notePush(const std::string& openid, const std::string& msgType,
                          const std::string& event) {
    settle();
    std::lock_guard lock(mutex_);
    if (msgType == "event" && event == "unsubscribe") {
        state_->recordUnsubscribe(openid);
    } else if (opensCustomerServiceWindow(msgType, event)) {
        state_->recordInteraction(openid, clock_() / 1000);
    }
}

void ApiService::notePush(const ComposedPush& push) {
    const auto [msgType, event] = pushMsgTypeAndEvent(push);
    notePush(push.fromUserName, msgType, event);
}

std::optional<std::string> ApiService::menu() {
    settle();
    std::lock_guard lock(mutex_);
    return state_->menu();
}

std::optional<StoredMedia> ApiService::media(const std::string& mediaId) {
    settle();
    std::lock_guard lock(mutex_);
    return state_->media(mediaId);
}

void ApiService::putFollower(const Follower& follower) {
    settle();
    std::lock_guard lock(mutex_);
    state_->putFollower(follower);
}

std::optional<Follower> ApiService::follower(const std::string& openid) {
    settle();
    std::lock_guard lock(mutex_);
    return state_->follower(openid);
}

std::string ApiService::scanQrCode(const std::string& ticket, const std::string& openid) {
    ComposedPush push;
    bool follows = false;
    settle();
    {
        std::lock_guard lock(mutex_);
        const auto now = clock_() / 1000;
        const auto code = state_->qrCode(ticket);
        if (!code) {
            return "no QR code has this ticket";
        }
        if (now >= code->second) {
            return "the QR code has expired";
        }
        const auto known = state_->follower(openid);
        follows = known && known->subscribed;
        state_->recordInteraction(openid, now);
        push =
            qrCodeScanned(pushBack_.server().accountId, openid, now, follows, code->first, ticket);
    }
    pushBack_.send(follows ? "SCAN" : "subscribe", std::move(push));
    return {};
}

std::vector<CallRecord> ApiService::calls(std::int64_t afterId, int limit) {
    settle();
    std::lock_guard lock(mutex_);
    return state_->calls(afterId, limit);
}

void ApiService::drainPushes() {
    pushBack_.drain();
}

net::ServerReply ApiService::refuse(int status, const std::string& why) {
    // Too large for any call is too large for an upload; anything else is malformed.
    const auto error = status == 413 ? errors::kInvalidMediaSize : errors::kDataFormat;
    CallRecord record;
    record.method = "?";
    record.path = "?";
    record.status = status;
    record.errcode = error.code;
    record.note = "refused before reading: " + why;
    net::ServerReply reply;
    reply.status = status;
    reply.contentType = kJsonType;
    reply.body = json::serialize(errorJson(error));
    record.reply = reply.body;
    logOutsideCall(record);
    return reply;
}

void ApiService::logPushBack(const std::string& event, const std::string& xml, int status,
                             const std::string& outcome) {
    CallRecord record;
    record.method = "PUSH";
    record.path = event;
    record.request = xml;
    record.status = status;
    record.reply = outcome;
    record.note = "the platform's push to the developer's server";
    logOutsideCall(record);
}

void ApiService::logOutsideCall(CallRecord& record) {
    settle();
    {
        std::lock_guard lock(mutex_);
        record.atMs = clock_();
        try {
            record.id = state_->logCall(record);
        } catch (const std::exception& failure) {
            record.note += std::string("; not logged: ") + failure.what();
        }
    }
    observe(record);
}

} // namespace vantrel::platform::api
