#pragma once
// Every text the result area can show besides the server's own reply, in one place,
// and the rule that appends a notice block to the result area.

#include "net/http_client.h"

#include <string>
#include <string_view>

namespace vantrel::notices {

// UTF-8 literals; callers that need the system code page convert them once.
inline constexpr std::string_view kKeywordMissing = "关键字为空，您的信息没有提交，请输入关键字";
inline constexpr std::string_view kMenuEventMissing = "菜单事件为空，您的信息没有提交，请输入菜单事件";
inline constexpr std::string_view kLocationMissing = "位置信息为空，请输入位置信息";
inline constexpr std::string_view kEmptyReply = "已提交信息，但返回结果为空！";
inline constexpr std::string_view kServerError = "服务器发生错误！";

// The notice for a submission that got no status back at all.
std::string transportFailure(net::TransportError error);

// " -" 61 times and one more space: 123 characters.
std::string separatorLine();

// Adds one line: after an empty text or one ending in a line break, the line and a
// line break; otherwise a line break and then the line.
void appendLine(std::string& area, std::string_view line);
// " ", the separator, the text, " ".
void appendNoticeBlock(std::string& area, std::string_view text);

} // namespace vantrel::notices
