#include "ui/maker_links.h"
#include "ui/side_texts.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

TEST(SideTexts, AboutBoxIsFiveLinesEachEndedByCrLf) {
    EXPECT_EQ(side_texts::kAboutCaption, "关于软件版本");
    EXPECT_EQ(side_texts::kAboutText,
              "软件名称：vantrel微信/QQ公众号调试工具\r\n"
              "软件版本：V1.0\r\n"
              "应用范围：QQ公众号、微信公众号，具备开通开发者选项的均可适用，"
              "方便在电脑系统上直接调试开发。\r\n"
              "技术支持：vantrel 开发团队\r\n"
              "版权所有：vantrel\r\n");
}

TEST(SideTexts, AdvancedInterfaceNoticeIsOneLineWithoutLineEnd) {
    EXPECT_EQ(side_texts::kAdvancedCaption, "高级接口");
    EXPECT_EQ(side_texts::kAdvancedText, "将在下一版本公布，请随时关注官方网址动态");
}

QUrl urlOf(const std::string& address) {
    return QUrl(QString::fromStdString(address), QUrl::StrictMode);
}

TEST(MakerLinks, SiteAddressesShareTheOneHost) {
    const QString host =
        QString::fromUtf8(maker::kSiteHost.data(), static_cast<qsizetype>(maker::kSiteHost.size()));
    EXPECT_EQ(maker::siteCaption(), "官方网址：" + std::string(maker::kSiteHost));
    EXPECT_NE(maker::bannerPanelCaption().find(maker::kSiteHost), std::string::npos);
    EXPECT_EQ(maker::homePageAddress(), "http://" + std::string(maker::kSiteHost));

    const struct {
        std::string address;
        const char* path;
    } cases[] = {
        {maker::homePageAddress(), ""},
        {maker::pluginPageAddress(), "/web/Api.do"},
        {maker::bannerAddress(), "/images/tiaoshiguanggao.jpg"},
    };
    for (const auto& c : cases) {
        const QUrl url = urlOf(c.address);
        ASSERT_TRUE(url.isValid()) << c.address;
        EXPECT_EQ(url.scheme(), "http") << c.address;
        EXPECT_EQ(url.host(), host) << c.address;
        EXPECT_EQ(url.port(), -1) << c.address;
        EXPECT_EQ(url.path(), c.path) << c.address;
        EXPECT_FALSE(url.hasQuery()) << c.address;
        EXPECT_FALSE(url.hasFragment()) << c.address;
    }
}

TEST(MakerLinks, GroupJoinLinkCarriesOnlyAnIdkeyOf64LowerCaseHexDigits) {
    const QUrl url = urlOf(maker::groupJoinAddress());
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "http");
    EXPECT_EQ(url.host(), "shang.qq.com");
    EXPECT_EQ(url.path(), "/wpa/qunwpa");
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyEncoded);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].first, "idkey");
    EXPECT_TRUE(QRegularExpression("\\A[0-9a-f]{64}\\z").match(items[0].second).hasMatch())
        << items[0].second.toStdString();
}

} // namespace
} // namespace vantrel
