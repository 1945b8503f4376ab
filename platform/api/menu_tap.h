#pragma once
// The account's menu as a follower's phone shows it, and what a tap on one of its buttons
// sends the developer's server: an event push for the kinds the platform reports, nothing
// for those it answers itself (a material, a published article).
// https://developers.weixin.qq.com/doc/offiaccount/Custom_Menus/Custom_Menu_Push_Events.html

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::platform::api {

struct MenuButton {
    std::string name; // UTF-8
    std::string type; // empty for a button that opens sub-buttons
    std::string key;
    std::string url;
    std::string pagePath; // miniprogram
    std::vector<MenuButton> subButtons;
};

// The top-level buttons of a menu as menu/create takes it or menu/get gives it ({"button":
// [...]}, or that inside "menu"); nothing for text that is not such a menu.
std::vector<MenuButton> readMenu(std::string_view json);

struct MenuTap {
    std::string pushType; // the push catalogue's id: "click", "view", "scancode_push", ...
    std::vector<std::pair<std::string, std::string>> fields; // element name, value
};

// The push a tap on `button` makes; nullopt for a button with sub-buttons, or one whose
// content the platform sends the follower without asking the server.
std::optional<MenuTap> menuTap(const MenuButton& button);

} // namespace vantrel::platform::api
