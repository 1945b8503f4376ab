#include "platform/api/menu_rules.h"

#include <boost/json.hpp>

#include <array>
#include <string_view>

namespace vantrel::platform::api {
namespace json = boost::json;
namespace {

constexpr std::size_t kMaxButtons = 3;
constexpr std::size_t kMaxSubButtons = 5;
constexpr std::size_t kMaxButtonNameBytes = 16;
constexpr std::size_t kMaxSubButtonNameBytes = 60;
constexpr std::size_t kMaxKeyBytes = 128;
constexpr std::size_t kMaxUrlBytes = 1024;

enum class Needs { Key, Url, MediaId, ArticleId, MiniProgram };

struct ButtonType {
    std::string_view name;
    Needs needs;
};

constexpr std::array kButtonTypes{
    ButtonType{"click", Needs::Key},
    ButtonType{"view", Needs::Url},
    ButtonType{"scancode_push", Needs::Key},
    ButtonType{"scancode_waitmsg", Needs::Key},
    ButtonType{"pic_sysphoto", Needs::Key},
    ButtonType{"pic_photo_or_album", Needs::Key},
    ButtonType{"pic_weixin", Needs::Key},
    ButtonType{"location_select", Needs::Key},
    ButtonType{"media_id", Needs::MediaId},
    ButtonType{"view_limited", Needs::MediaId},
    ButtonType{"article_id", Needs::ArticleId},
    ButtonType{"article_view_limited", Needs::ArticleId},
    ButtonType{"miniprogram", Needs::MiniProgram},
};

const ButtonType* buttonType(std::string_view name) {
    for (const auto& type : kButtonTypes) {
        if (type.name == name) {
            return &type;
        }
    }
    return nullptr;
}

std::string_view member(const json::object& button, std::string_view name) {
    const auto* value = button.if_contains(name);
    if (value && value->is_string()) {
        return value->get_string();
    }
    return {};
}

const json::array* subButtons(const json::object& button) {
    const auto* value = button.if_contains("sub_button");
    if (value && value->is_array() && !value->get_array().empty()) {
        return &value->get_array();
    }
    return nullptr;
}

bool isWebAddress(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

struct Codes {
    ApiError type, nameSize, keySize, urlSize, urlDomain;
};
constexpr Codes kTopCodes{errors::kInvalidButtonType, errors::kInvalidButtonNameSize,
                          errors::kInvalidButtonKeySize, errors::kInvalidButtonUrlSize,
                          errors::kInvalidButtonUrlDomain};
constexpr Codes kSubCodes{errors::kInvalidSubButtonType, errors::kInvalidSubButtonNameSize,
                          errors::kInvalidSubButtonKeySize, errors::kInvalidSubButtonUrlSize,
                          errors::kInvalidSubButtonUrlDomain};

ApiError checkLeaf(const json::object& button, const Codes& codes) {
    const auto* type = buttonType(member(button, "type"));
    if (!type) {
        return codes.type;
    }
    switch (type->needs) {
    case Needs::Key: {
        const auto key = member(button, "key");
        if (key.empty() || key.size() > kMaxKeyBytes) {
            return codes.keySize;
        }
        break;
    }
    case Needs::Url:
    case Needs::MiniProgram: {
        // A mini-program button names a web page too, for clients without mini programs.
        const auto url = member(button, "url");
        if (url.empty() || url.size() > kMaxUrlBytes) {
            return codes.urlSize;
        }
        if (!isWebAddress(url)) {
            return codes.urlDomain;
        }
        if (type->needs == Needs::MiniProgram &&
            (member(button, "appid").empty() || member(button, "pagepath").empty())) {
            return errors::kInvalidMiniProgramAppId;
        }
        break;
    }
    case Needs::MediaId:
        if (member(button, "media_id").empty()) {
            return errors::kInvalidMediaId;
        }
        break;
    case Needs::ArticleId:
        if (member(button, "article_id").empty()) {
            return errors::kArgument;
        }
        break;
    }
    return errors::kOk;
}

json::object storedLeaf(const json::object& button) {
    json::object kept;
    kept["type"] = member(button, "type");
    kept["name"] = member(button, "name");
    for (const char* name : {"key", "url", "media_id", "article_id", "appid", "pagepath"}) {
        if (const auto value = member(button, name); !value.empty()) {
            kept[name] = value;
        }
    }
    kept["sub_button"] = json::array();
    return kept;
}

} // namespace

ApiError checkMenu(const json::value& menu) {
    const auto* root = menu.if_object();
    const auto* buttons = root ? root->if_contains("button") : nullptr;
    if (!buttons || !buttons->is_array() || buttons->get_array().empty() ||
        buttons->get_array().size() > kMaxButtons) {
        return errors::kInvalidButtonSize;
    }
    for (const auto& value : buttons->get_array()) {
        if (!value.is_object()) {
            return errors::kInvalidButtonType;
        }
        const auto& button = value.get_object();
        const auto name = member(button, "name");
        if (name.empty() || name.size() > kMaxButtonNameBytes) {
            return errors::kInvalidButtonNameSize;
        }
        const auto* subs = subButtons(button);
        if (!subs) {
            if (const auto found = checkLeaf(button, kTopCodes); found.code != 0) {
                return found;
            }
            continue;
        }
        if (subs->size() > kMaxSubButtons) {
            return errors::kInvalidSubButtonSize;
        }
        for (const auto& subValue : *subs) {
            if (!subValue.is_object()) {
                return errors::kInvalidSubButtonType;
            }
            const auto& sub = subValue.get_object();
            const auto subName = member(sub, "name");
            if (subName.empty() || subName.size() > kMaxSubButtonNameBytes) {
                return errors::kInvalidSubButtonNameSize;
            }
            if (const auto found = checkLeaf(sub, kSubCodes); found.code != 0) {
                return found;
            }
        }
    }
    return errors::kOk;
}

json::value storedMenu(const json::value& menu) {
    json::array kept;
    for (const auto& value : menu.at("button").get_array()) {
        const auto& button = value.get_object();
        if (const auto* subs = subButtons(button)) {
            json::array keptSubs;
            for (const auto& sub : *subs) {
                keptSubs.push_back(storedLeaf(sub.get_object()));
            }
            kept.push_back(json::object{{"name", member(button, "name")},
                                        {"sub_button", std::move(keptSubs)}});
        } else {
            kept.push_back(storedLeaf(button));
        }
    }
    return json::object{{"button", std::move(kept)}};
}

json::value selfMenuInfo(const json::value& stored) {
    json::array buttons;
    for (const auto& value : stored.at("button").get_array()) {
        auto button = value.get_object();
        auto& subs = button["sub_button"].as_array();
        if (button.contains("type")) {
            button.erase("sub_button");
        } else {
            for (auto& sub : subs) {
                sub.as_object().erase("sub_button");
            }
            button["sub_button"] = json::object{{"list", subs}};
        }
        buttons.push_back(std::move(button));
    }
    return json::object{{"button", std::move(buttons)}};
}

} // namespace vantrel::platform::api
