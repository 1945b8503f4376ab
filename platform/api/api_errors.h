#pragma once
// The platform's errcode/errmsg pairs, as its documentation and its servers spell them:
// https://developers.weixin.qq.com/doc/offiaccount/Getting_Started/Global_Return_Code.html
// An SDK matches on the number, a person reads the message.

namespace vantrel::platform::api {

struct ApiError {
    int code;
    const char* message;
};

namespace errors {
inline constexpr ApiError kOk{0, "ok"};
inline constexpr ApiError kBusy{-1, "system error"};
inline constexpr ApiError kInvalidCredential{
    40001, "invalid credential, access_token is invalid or not latest"};
inline constexpr ApiError kInvalidSecret{40125, "invalid appsecret"};
inline constexpr ApiError kInvalidGrantType{40002, "invalid grant_type"};
inline constexpr ApiError kInvalidOpenId{40003, "invalid openid"};
inline constexpr ApiError kInvalidMediaType{40004, "invalid media type"};
inline constexpr ApiError kInvalidFileType{40005, "invalid file type"};
inline constexpr ApiError kInvalidMediaSize{40006, "invalid meida size"};
inline constexpr ApiError kInvalidMediaId{40007, "invalid media_id"};
inline constexpr ApiError kInvalidMessageType{40008, "invalid message type"};
inline constexpr ApiError kInvalidAppId{40013, "invalid appid"};
inline constexpr ApiError kInvalidButtonSize{40016, "invalid button size"};
inline constexpr ApiError kInvalidButtonType{40017, "invalid button type"};
inline constexpr ApiError kInvalidButtonNameSize{40018, "invalid button name size"};
inline constexpr ApiError kInvalidButtonKeySize{40019, "invalid button key size"};
inline constexpr ApiError kInvalidButtonUrlSize{40020, "invalid button url size"};
inline constexpr ApiError kInvalidSubButtonSize{40023, "invalid sub button size"};
inline constexpr ApiError kInvalidSubButtonType{40024, "invalid sub button type"};
inline constexpr ApiError kInvalidSubButtonNameSize{40025, "invalid sub button name size"};
inline constexpr ApiError kInvalidSubButtonKeySize{40026, "invalid sub button key size"};
inline constexpr ApiError kInvalidSubButtonUrlSize{40027, "invalid sub button url size"};
inline constexpr ApiError kInvalidOpenIdList{40032, "invalid openid list size"};
inline constexpr ApiError kInvalidTemplateId{40037, "invalid template_id"};
inline constexpr ApiError kMassOpenIdListSize{40130,
                                              "invalid openid list size, at least two openid"};
inline constexpr ApiError kInvalidActionInfo{40053, "invalid action info"};
inline constexpr ApiError kInvalidSubButtonUrlDomain{40054, "invalid sub button url domain"};
inline constexpr ApiError kInvalidButtonUrlDomain{40055, "invalid button url domain"};
inline constexpr ApiError kInvalidMiniProgramAppId{40166, "invalid appid for miniprogram button"};
inline constexpr ApiError kMissingToken{41001, "access_token missing"};
inline constexpr ApiError kMissingAppId{41002, "appid missing"};
inline constexpr ApiError kMissingSecret{41004, "appsecret missing"};
inline constexpr ApiError kMissingMedia{41005, "media data missing"};
inline constexpr ApiError kMissingMediaId{41006, "media_id missing"};
inline constexpr ApiError kMissingOpenId{41009, "missing openid"};
inline constexpr ApiError kTokenExpired{42001, "access_token expired"};
inline constexpr ApiError kRequireGet{43001, "require GET method"};
inline constexpr ApiError kRequirePost{43002, "require POST method"};
inline constexpr ApiError kRequireSubscribe{43004, "require subscribe"};
inline constexpr ApiError kEmptyMedia{44001, "empty media data"};
inline constexpr ApiError kEmptyPostData{44002, "empty post data"};
inline constexpr ApiError kEmptyNewsData{44003, "empty news data"};
inline constexpr ApiError kEmptyContent{44004, "empty content"};
inline constexpr ApiError kContentTooLong{45002, "content size out of limit"};
inline constexpr ApiError kArticleSize{45008, "article size out of limit"};
inline constexpr ApiError kQuota{45009, "reach max api daily quota limit"};
inline constexpr ApiError kOutOfTime{45015,
                                     "response out of time limit or subscription is canceled"};
inline constexpr ApiError kOutOfCount{45047, "out of response count limit"};
inline constexpr ApiError kClientMsgIdExists{45065, "clientmsgid exist"};
inline constexpr ApiError kMenuMissing{46003, "menu no exist"};
inline constexpr ApiError kDataFormat{47001, "data format error"};
inline constexpr ApiError kArgument{47003, "argument invalid!"};
inline constexpr ApiError kUnauthorized{48001, "api unauthorized"};
} // namespace errors

} // namespace vantrel::platform::api
