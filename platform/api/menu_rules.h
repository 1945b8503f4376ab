#pragma once
// The custom menu as the platform checks it on menu/create, and the two shapes it hands
// back: menu/get's and get_current_selfmenu_info's.
// https://developers.weixin.qq.com/doc/offiaccount/Custom_Menus/Creating_Custom-Defined_Menu.html
// https://developers.weixin.qq.com/doc/offiaccount/Custom_Menus/Querying_Custom_Menus.html

#include "platform/api/api_errors.h"

#include <boost/json/fwd.hpp>

namespace vantrel::platform::api {

// The first rule the menu breaks, in the platform's order: buttons first, each button
// before its sub-buttons. Unknown members are ignored, as the platform ignores them.
ApiError checkMenu(const boost::json::value& menu);

// The menu as stored: top-level "button" only, each button with the members its type
// uses, so menu/get echoes what the platform keeps and not what was sent.
boost::json::value storedMenu(const boost::json::value& menu);

// get_current_selfmenu_info's "selfmenu_info": sub_button as {"list": [...]}.
boost::json::value selfMenuInfo(const boost::json::value& stored);

} // namespace vantrel::platform::api
