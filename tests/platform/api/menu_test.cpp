#include "api_fixture.h"

#include "platform/api/menu_tap.h"

namespace vantrel::platform::api::test {
namespace {

using Menu = LocalApi;

TEST_F(Menu, CreatedMenuComesBackInBothShapesAndGoesAway) {
    EXPECT_EQ(errcode(get(with("/cgi-bin/menu/get"))), 46003);
    const auto created = post(with("/cgi-bin/menu/create"), R"({"button":[
        {"type":"click","name":"今日歌曲","key":"V1001_TODAY_MUSIC","unknown":"ignored"},
        {"name":"菜单","sub_button":[
            {"type":"view","name":"搜索","url":"http://www.soso.com/"},
            {"type":"miniprogram","name":"wxa","url":"http://mp.weixin.qq.com",
             "appid":"wx286b93c14bbf93aa","pagepath":"pages/lunar/index"}]}]})");
    EXPECT_EQ(errcode(created), 0);

    const auto menu = get(with("/cgi-bin/menu/get")).at("menu").at("button").as_array();
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].at("key"), "V1001_TODAY_MUSIC");
    EXPECT_FALSE(menu[0].as_object().contains("unknown"));
    EXPECT_EQ(menu[1].at("sub_button").at(1).at("pagepath"), "pages/lunar/index");

    const auto self = get(with("/cgi-bin/get_current_selfmenu_info"));
    EXPECT_EQ(self.at("is_menu_open").as_int64(), 1);
    const auto& sub = self.at("selfmenu_info").at("button").at(1).at("sub_button");
    EXPECT_EQ(sub.at("list").at(0).at("url"), "http://www.soso.com/");

    EXPECT_EQ(errcode(get(with("/cgi-bin/menu/delete"))), 0);
    EXPECT_EQ(errcode(get(with("/cgi-bin/menu/get"))), 46003);
    EXPECT_EQ(get(with("/cgi-bin/get_current_selfmenu_info")).at("is_menu_open").as_int64(), 0);
}

TEST_F(Menu, BrokenMenusGetTheDocumentedErrcodes) {
    const std::string click = R"({"type":"click","name":"a","key":"k"})";
    const std::string sixteenBytes = "一二三四五六"; // 18 bytes in UTF-8
    struct Case {
        std::string body;
        int errcode;
    };
    const Case cases[] = {
        {R"({"menu":{"button":[]}})", 40016},
        {R"({"button":[]})", 40016},
        {"{\"button\":[" + click + "," + click + "," + click + "," + click + "]}", 40016},
        {R"({"button":[{"type":"tap","name":"a","key":"k"}]})", 40017},
        {R"({"button":[{"type":"click","name":")" + sixteenBytes + R"(","key":"k"}]})", 40018},
        {R"({"button":[{"type":"click","name":"a"}]})", 40019},
        {R"({"button":[{"type":"click","name":"a","key":")" + std::string(129, 'k') + R"("}]})",
         40019},
        {R"({"button":[{"type":"view","name":"a"}]})", 40020},
        {R"({"button":[{"type":"view","name":"a","url":"ftp://x"}]})", 40055},
        {"{\"button\":[{\"name\":\"m\",\"sub_button\":[" + click + "," + click + "," + click + "," +
             click + "," + click + "," + click + "]}]}",
         40023},
        {R"({"button":[{"name":"m","sub_button":[{"type":"x","name":"a"}]}]})", 40024},
        {R"({"button":[{"name":"m","sub_button":[{"type":"click","name":")" + std::string(61, 'n') +
             R"(","key":"k"}]}]})",
         40025},
        {R"({"button":[{"name":"m","sub_button":[{"type":"click","name":"a"}]}]})", 40026},
        {R"({"button":[{"name":"m","sub_button":[{"type":"view","name":"a","url":""}]}]})", 40027},
        {R"({"button":[{"type":"media_id","name":"a"}]})", 40007},
        {R"({"button":[)", 47001},
        {"", 44002},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errcode(post(with("/cgi-bin/menu/create"), c.body)), c.errcode) << c.body;
    }
    // A sub-menu's name may be up to 60 bytes, a top-level one up to 16.
    EXPECT_EQ(errcode(post(with("/cgi-bin/menu/create"),
                           R"({"button":[{"name":"m","sub_button":[{"type":"click","name":")" +
                               sixteenBytes + R"(","key":"k"}]}]})")),
              0);
}

} // namespace
} // namespace vantrel::platform::api::test

namespace vantrel::platform::api::test {
namespace {

// A follower's tap on each kind of button, as the phone reports it to the server; menu/get's
// and get_current_selfmenu_info's shapes read alike.
TEST(MenuTap, EachButtonKindSendsItsPushOrNone) {
    const std::string click = R"({"type":"click","name":"今日歌曲","key":"V1001_TODAY_MUSIC"})";
    const std::string subs = R"([
        {"type":"view","name":"搜索","url":"http://www.soso.com/"},
        {"type":"miniprogram","name":"wxa","url":"http://mp.weixin.qq.com",
         "appid":"wx286b93c14bbf93aa","pagepath":"pages/lunar/index"},
        {"type":"scancode_waitmsg","name":"扫码","key":"rselfmenu_0_0"},
        {"type":"pic_weixin","name":"相册","key":"rselfmenu_1_2"},
        {"type":"location_select","name":"位置","key":"rselfmenu_2_0"},
        {"type":"media_id","name":"图片","media_id":"MEDIA_ID1"}])";
    // menu/get's shape, and get_current_selfmenu_info's with its sub-buttons in a "list".
    for (const auto& json :
         {R"({"menu":{"button":[)" + click + R"(,{"name":"菜单","sub_button":)" + subs + "}]}}",
          R"({"button":[)" + click + R"(,{"name":"菜单","sub_button":{"list":)" + subs + "}}]}"}) {
        SCOPED_TRACE(json);
        const auto menu = readMenu(json);
        ASSERT_EQ(menu.size(), 2u);
        EXPECT_FALSE(menuTap(menu[1])) << "a button with sub-buttons only opens them";
        ASSERT_EQ(menu[1].subButtons.size(), 6u);
        struct Case {
            const MenuButton& button;
            std::optional<std::pair<std::string, std::string>> push; // type, EventKey
        };
        const std::vector<Case> cases{
            {menu[0], {{"click", "V1001_TODAY_MUSIC"}}},
            {menu[1].subButtons[0], {{"view", "http://www.soso.com/"}}},
            {menu[1].subButtons[1], {{"view_miniprogram", "pages/lunar/index"}}},
            {menu[1].subButtons[2], {{"scancode_waitmsg", "rselfmenu_0_0"}}},
            {menu[1].subButtons[3], {{"pic_weixin", "rselfmenu_1_2"}}},
            {menu[1].subButtons[4], {{"location_select", "rselfmenu_2_0"}}},
            {menu[1].subButtons[5], std::nullopt}, // the platform sends the material itself
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.button.name);
            const auto tap = menuTap(c.button);
            ASSERT_EQ(tap.has_value(), c.push.has_value());
            if (tap) {
                EXPECT_EQ(tap->pushType, c.push->first);
                ASSERT_EQ(tap->fields.size(), 1u);
                using Field = std::pair<std::string, std::string>;
                EXPECT_EQ(tap->fields[0], Field("EventKey", c.push->second));
            }
        }
    }
    EXPECT_TRUE(readMenu("not json").empty());
    EXPECT_TRUE(readMenu(R"({"button":"no"})").empty());
}

} // namespace
} // namespace vantrel::platform::api::test
