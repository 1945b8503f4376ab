#pragma once
// Captions and texts of the main window's two message boxes, in one place.
// UTF-8 literals; the window converts them once for display.

#include <string_view>

namespace vantrel::side_texts {

// Button6Click
inline constexpr std::string_view kAboutCaption = "关于软件版本";
// Every line ends in CR LF, the last one too.
inline constexpr std::string_view kAboutText = "软件名称：vantrel微信/QQ公众号调试工具\r\n"
                                               "软件版本：V1.0\r\n"
                                               "应用范围：QQ公众号、微信公众号，具备开通开发者选项"
                                               "的均可适用，方便在电脑系统上直接调试开发。\r\n"
                                               "技术支持：vantrel 开发团队\r\n"
                                               "版权所有：vantrel\r\n";

} // namespace vantrel::side_texts
