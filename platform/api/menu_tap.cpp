#include "platform/api/menu_tap.h"

#include <boost/json.hpp>

#include <array>
#include <string_view>

namespace vantrel::platform::api {
namespace json = boost::json;

namespace {

std::string text(const json::object& object, std::string_view name) {
    const auto* value = object.if_contains(name);
    return value && value->is_string() ? std::string(value->get_string()) : std::string{};
}

MenuButton readButton(const json::object& object, bool topLevel) {
    MenuButton button{text(object, "name"), text(object, "type"),     text(object, "key"),
                      text(object, "url"),  text(object, "pagepath"), {}};
    const auto* subs = topLevel ? object.if_contains("sub_button") : nullptr;
    // menu/get writes sub_button as a list; get_current_selfmenu_info as {"list": [...]}.
    if (subs && subs->is_object()) {
        subs = subs->get_object().if_contains("list");
    }
    if (subs && subs->is_array()) {
        for (const auto& sub : subs->get_array()) {
            if (sub.is_object()) {
                button.subButtons.push_back(readButton(sub.get_object(), false));
            }
        }
    }
    if (!button.subButtons.empty()) {
        button.type.clear(); // the platform opens the list; the button itself sends nothing
    }
    return button;
}

} // namespace

std::vector<MenuButton> readMenu(std::string_view json) {
    boost::system::error_code ec;
    auto value = json::parse(json, ec);
    std::vector<MenuButton> buttons;
    if (ec || !value.is_object()) {
        return buttons;
    }
    const json::object* menu = &value.get_object();
    if (const auto* inner = menu->if_contains("menu"); inner && inner->is_object()) {
        menu = &inner->get_object();
    }
    const auto* list = menu->if_contains("button");
    if (!list || !list->is_array()) {
        return buttons;
    }
    for (const auto& item : list->get_array()) {
        if (item.is_object()) {
            buttons.push_back(readButton(item.get_object(), true));
        }
    }
    return buttons;
}

std::optional<MenuTap> menuTap(const MenuButton& button) {
    // The kinds whose tap the platform reports with an event of the same name, EventKey
    // the button's key.
    static constexpr std::array kKeyed{"click",          "scancode_push",      "scancode_waitmsg",
                                       "pic_sysphoto",   "pic_photo_or_album", "pic_weixin",
                                       "location_select"};
    for (const std::string_view kind : kKeyed) {
        if (button.type == kind) {
            return MenuTap{std::string(kind), {{"EventKey", button.key}}};
        }
    }
    if (button.type == "view") { // EventKey is the address the phone opens
        return MenuTap{"view", {{"EventKey", button.url}}};
    }
    if (button.type == "miniprogram") {
        return MenuTap{"view_miniprogram", {{"EventKey", button.pagePath}}};
    }
    // media_id, view_limited, article_id, article_view_limited: the platform sends the
    // material itself; a button with sub-buttons opens them.
    return std::nullopt;
}

} // namespace vantrel::platform::api
