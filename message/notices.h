#pragma once
// Every text the result area can show besides the server's own reply, in one place,
// and the rule that appends a notice block to the result area.
//
// Convention: the texts here are UTF-8 literals. appendLine and appendNoticeBlock work
// on the result area's own text, which is in the system code page, so they take
// system-code-page text; a caller converts a notice with systemFromUtf8 before passing
// it in (on Linux the two are the same bytes).

#include "net/http_client.h"

#include <string>
#include <string_view>

namespace vantrel::notices {

// UTF-8 literals; callers that need the system code page convert them once.
inline constexpr std::string_view kKeywordMissing = "关键字为空，您的信息没有提交，请输入关键字";
inline constexpr std::string_view kMenuEventMissing =
    "菜单事件为空，您的信息没有提交，请输入菜单事件";
inline constexpr std::string_view kLocationMissing = "位置信息为空，请输入位置信息";
inline constexpr std::string_view kEmptyReply = "已提交信息，但返回结果为空！";
inline constexpr std::string_view kServerError = "服务器发生错误！";

// A submission whose exchange got no status back says why, instead of leaving the
// result area silently empty. One text for each net::TransportError.
inline constexpr std::string_view kTransportUnknown = "提交失败：未知错误";
inline constexpr std::string_view kTransportUnsupportedScheme =
    "提交失败：只支持 http:// 开头的服务器地址（不支持 https）";
inline constexpr std::string_view kTransportBadAddress =
    "提交失败：服务器地址有误（含控制字符，或主机名、端口无法识别）";
inline constexpr std::string_view kTransportNameLookup = "提交失败：找不到服务器（域名无法解析）";
inline constexpr std::string_view kTransportConnectionRefused =
    "提交失败：无法连接服务器（连接被拒绝）";
inline constexpr std::string_view kTransportConnectFailed = "提交失败：无法连接服务器";
inline constexpr std::string_view kTransportTimeout = "提交失败：服务器响应超时";
inline constexpr std::string_view kTransportConnectionClosed =
    "提交失败：服务器未返回结果就关闭了连接";
inline constexpr std::string_view kTransportReplyTooLarge = "提交失败：服务器返回的结果过大";
inline constexpr std::string_view kTransportIo = "提交失败：与服务器通信时出错";
inline constexpr std::string_view kTransportTls =
    "提交失败：HTTPS 连接失败（证书不受信任、主机名不符或加密握手出错）";

// The notice for a submission that got no status back at all (UTF-8).
std::string transportFailure(net::TransportError error);

// " -" 61 times and one more space: 123 characters.
std::string separatorLine();

// Adds one line: after an empty text or one ending in a line break, the line and a
// line break; otherwise a line break and then the line. The line break written is
// CR LF, as in the composed message; a text ending in a bare LF counts as ending in one.
void appendLine(std::string& area, std::string_view line);
// " ", the separator, the text, " ". `text` is in the system code page.
void appendNoticeBlock(std::string& area, std::string_view text);

} // namespace vantrel::notices
