#pragma once
// The maker's addresses, in one place. The maker has no public site yet, so the site
// host is a reserved name; changing kSiteHost moves every address that points there.

#include <string>
#include <string_view>

namespace vantrel::maker {

inline constexpr std::string_view kShortName = "vantrel";
inline constexpr std::string_view kSiteHost = "vantrel.example";

// Tencent's service that joins a QQ group from a link; the key names the maker's group
// (a placeholder of the real key's form until the group exists).
inline constexpr std::string_view kGroupJoinHost = "shang.qq.com";
inline constexpr std::string_view kGroupKey =
    "0000000000000000000000000000000000000000000000000000000000000000";

// UTF-8, like every text of the windows.
inline constexpr std::string_view kSiteCaptionPrefix = "官方网址：";

inline std::string siteOn(std::string_view path) {
    return std::string("http://").append(kSiteHost).append(path);
}

// Label6's caption: the site written as a bare host.
inline std::string siteCaption() {
    return std::string(kSiteCaptionPrefix).append(kSiteHost);
}
// Banner panel's own caption, seen while it holds no picture.
inline std::string bannerPanelCaption() {
    return std::string(kShortName).append("  ").append(kSiteHost);
}

// Label6Click: the desktop opener needs a scheme, so the bare host gets one.
inline std::string homePageAddress() {
    return siteOn("");
}
// Button3Click
inline std::string pluginPageAddress() {
    return siteOn("/web/Api.do");
}
// jiazaijpg
inline std::string bannerAddress() {
    return siteOn("/images/tiaoshiguanggao.jpg");
}
// Button5Click
inline std::string groupJoinAddress() {
    return std::string("http://")
        .append(kGroupJoinHost)
        .append("/wpa/qunwpa?idkey=")
        .append(kGroupKey);
}

} // namespace vantrel::maker
