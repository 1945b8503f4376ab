#include "fixed_values.h"
#include "platform/push_catalogue.h"
#include "platform/push_draft.h"

#include <QString>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace vantrel::platform {
namespace {

using testing::fixedValues;
using testing::kFirstMsgId;

const std::string kHead = "<xml><ToUserName><![CDATA[gh_0123456789ab]]></ToUserName>\n"
                          "<FromUserName><![CDATA[oUpF8uMuAJO_M2pxb1Q9zNjWeS6o]]></FromUserName>\n"
                          "<CreateTime>1714036504</CreateTime>\n";
const std::string kMedia(64, 'A'); // a media id drawn from all-zero random bits
const std::string kMsgId = std::string("<MsgId>") + kFirstMsgId + "</MsgId>\n";

std::string composed(const std::string& id) {
    const auto* type = findPushType(id);
    if (type == nullptr) {
        ADD_FAILURE() << "no type " << id;
        return {};
    }
    auto values = fixedValues();
    return PushDraft(*type).compose(values).xml;
}

// Every type with its defaults, in the layout of the platform's captured pushes.
TEST(PushCatalogue, EachTypeComposesToThePlatformsBytes) {
    const std::map<std::string, std::string> expected = {
        {"text", kHead +
                     "<MsgType><![CDATA[text]]></MsgType>\n"
                     "<Content><![CDATA[hello]]></Content>\n" +
                     kMsgId + "</xml>"},
        {"image", kHead +
                      "<MsgType><![CDATA[image]]></MsgType>\n"
                      "<PicUrl><![CDATA[http://mmbiz.qpic.cn/mmbiz_jpg/0/0]]></PicUrl>\n"
                      "<MediaId><![CDATA[" +
                      kMedia + "]]></MediaId>\n" + kMsgId + "</xml>"},
        {"voice", kHead + "<MsgType><![CDATA[voice]]></MsgType>\n<MediaId><![CDATA[" + kMedia +
                      "]]></MediaId>\n<Format><![CDATA[amr]]></Format>\n<MediaId16K><![CDATA[" +
                      kMedia + "]]></MediaId16K>\n" + kMsgId + "</xml>"},
        {"video", kHead + "<MsgType><![CDATA[video]]></MsgType>\n<MediaId><![CDATA[" + kMedia +
                      "]]></MediaId>\n<ThumbMediaId><![CDATA[" + kMedia + "]]></ThumbMediaId>\n" +
                      kMsgId + "</xml>"},
        {"shortvideo", kHead + "<MsgType><![CDATA[shortvideo]]></MsgType>\n<MediaId><![CDATA[" +
                           kMedia + "]]></MediaId>\n<ThumbMediaId><![CDATA[" + kMedia +
                           "]]></ThumbMediaId>\n" + kMsgId + "</xml>"},
        {"location", kHead +
                         "<MsgType><![CDATA[location]]></MsgType>\n"
                         "<Location_X>23.134521</Location_X>\n"
                         "<Location_Y>113.358803</Location_Y>\n<Scale>20</Scale>\n"
                         "<Label><![CDATA[位置信息]]></Label>\n" +
                         kMsgId + "</xml>"},
        {"link", kHead +
                     "<MsgType><![CDATA[link]]></MsgType>\n"
                     "<Title><![CDATA[公众平台官网链接]]></Title>\n"
                     "<Description><![CDATA[公众平台官网链接]]></Description>\n"
                     "<Url><![CDATA[https://mp.weixin.qq.com/]]></Url>\n" +
                     kMsgId + "</xml>"},
        {"subscribe", kHead + "<MsgType><![CDATA[event]]></MsgType>\n"
                              "<Event><![CDATA[subscribe]]></Event>\n"
                              "<EventKey><![CDATA[]]></EventKey>\n</xml>"},
        {"subscribe_qr", kHead + "<MsgType><![CDATA[event]]></MsgType>\n"
                                 "<Event><![CDATA[subscribe]]></Event>\n"
                                 "<EventKey><![CDATA[qrscene_123123]]></EventKey>\n"
                                 "<Ticket><![CDATA[TICKET]]></Ticket>\n</xml>"},
        {"unsubscribe", kHead + "<MsgType><![CDATA[event]]></MsgType>\n"
                                "<Event><![CDATA[unsubscribe]]></Event>\n"
                                "<EventKey><![CDATA[]]></EventKey>\n</xml>"},
        {"scan", kHead + "<MsgType><![CDATA[event]]></MsgType>\n<Event><![CDATA[SCAN]]></Event>\n"
                         "<EventKey><![CDATA[123123]]></EventKey>\n"
                         "<Ticket><![CDATA[TICKET]]></Ticket>\n</xml>"},
        {"location_report", kHead + "<MsgType><![CDATA[event]]></MsgType>\n"
                                    "<Event><![CDATA[LOCATION]]></Event>\n"
                                    "<Latitude>23.137466</Latitude>\n"
                                    "<Longitude>113.352425</Longitude>\n"
                                    "<Precision>119.385040</Precision>\n</xml>"},
        {"click", kHead + "<MsgType><![CDATA[event]]></MsgType>\n<Event><![CDATA[CLICK]]></Event>\n"
                          "<EventKey><![CDATA[EVENTKEY]]></EventKey>\n</xml>"},
        {"view", kHead + "<MsgType><![CDATA[event]]></MsgType>\n<Event><![CDATA[VIEW]]></Event>\n"
                         "<EventKey><![CDATA[https://www.qq.com/]]></EventKey>\n"
                         "<MenuId>410418124</MenuId>\n</xml>"},
        {"scancode_push", kHead + "<MsgType><![CDATA[event]]></MsgType>\n"
                                  "<Event><![CDATA[scancode_push]]></Event>\n"
                                  "<EventKey><![CDATA[6]]></EventKey>\n"
                                  "<ScanCodeInfo><ScanType><![CDATA[qrcode]]></ScanType>\n"
                                  "<ScanResult><![CDATA[1]]></ScanResult>\n"
                                  "</ScanCodeInfo>\n</xml>"},
        {"scancode_waitmsg", kHead + "<MsgType><![CDATA[event]]></MsgType>\n"
                                     "<Event><![CDATA[scancode_waitmsg]]></Event>\n"
                                     "<EventKey><![CDATA[6]]></EventKey>\n"
                                     "<ScanCodeInfo><ScanType><![CDATA[qrcode]]></ScanType>\n"
                                     "<ScanResult><![CDATA[1]]></ScanResult>\n"
                                     "</ScanCodeInfo>\n</xml>"},
        {"pic_sysphoto",
         kHead + "<MsgType><![CDATA[event]]></MsgType>\n<Event><![CDATA[pic_sysphoto]]></Event>\n"
                 "<EventKey><![CDATA[6]]></EventKey>\n<SendPicsInfo><Count>1</Count>\n"
                 "<PicList><item><PicMd5Sum><![CDATA[1b5f7c23b5bf75682a53e7b6d163e185]]>"
                 "</PicMd5Sum>\n</item>\n</PicList>\n</SendPicsInfo>\n</xml>"},
        {"pic_photo_or_album",
         kHead + "<MsgType><![CDATA[event]]></MsgType>\n"
                 "<Event><![CDATA[pic_photo_or_album]]></Event>\n"
                 "<EventKey><![CDATA[6]]></EventKey>\n<SendPicsInfo><Count>1</Count>\n"
                 "<PicList><item><PicMd5Sum><![CDATA[1b5f7c23b5bf75682a53e7b6d163e185]]>"
                 "</PicMd5Sum>\n</item>\n</PicList>\n</SendPicsInfo>\n</xml>"},
        {"pic_weixin",
         kHead + "<MsgType><![CDATA[event]]></MsgType>\n<Event><![CDATA[pic_weixin]]></Event>\n"
                 "<EventKey><![CDATA[6]]></EventKey>\n<SendPicsInfo><Count>1</Count>\n"
                 "<PicList><item><PicMd5Sum><![CDATA[1b5f7c23b5bf75682a53e7b6d163e185]]>"
                 "</PicMd5Sum>\n</item>\n</PicList>\n</SendPicsInfo>\n</xml>"},
        {"location_select",
         kHead + "<MsgType><![CDATA[event]]></MsgType>\n"
                 "<Event><![CDATA[location_select]]></Event>\n"
                 "<EventKey><![CDATA[6]]></EventKey>\n"
                 "<SendLocationInfo><Location_X><![CDATA[23]]></Location_X>\n"
                 "<Location_Y><![CDATA[113]]></Location_Y>\n<Scale><![CDATA[15]]></Scale>\n"
                 "<Label><![CDATA[ 广州市海珠区客村艺苑路 106号]]></Label>\n"
                 "<Poiname><![CDATA[]]></Poiname>\n</SendLocationInfo>\n</xml>"},
        // The documentation's samples for these, in the platform's layout.
        {"view_miniprogram", kHead + "<MsgType><![CDATA[event]]></MsgType>\n"
                                     "<Event><![CDATA[view_miniprogram]]></Event>\n"
                                     "<EventKey><![CDATA[pages/index/index]]></EventKey>\n"
                                     "<MenuId>410418124</MenuId>\n</xml>"},
        {"templatesendjobfinish", kHead + "<MsgType><![CDATA[event]]></MsgType>\n"
                                          "<Event><![CDATA[TEMPLATESENDJOBFINISH]]></Event>\n"
                                          "<MsgID>200163836</MsgID>\n"
                                          "<Status><![CDATA[success]]></Status>\n</xml>"},
        {"masssendjobfinish",
         kHead + "<MsgType><![CDATA[event]]></MsgType>\n"
                 "<Event><![CDATA[MASSSENDJOBFINISH]]></Event>\n<MsgID>1000001625</MsgID>\n"
                 "<Status><![CDATA[err(30003)]]></Status>\n<TotalCount>0</TotalCount>\n"
                 "<FilterCount>0</FilterCount>\n<SentCount>0</SentCount>\n"
                 "<ErrorCount>0</ErrorCount>\n<CopyrightCheckResult><Count>1</Count>\n"
                 "<ResultList><item><ArticleIdx>1</ArticleIdx>\n"
                 "<UserDeclareState>0</UserDeclareState>\n<AuditState>2</AuditState>\n"
                 "<OriginalArticleUrl><![CDATA[Url_1]]></OriginalArticleUrl>\n"
                 "<OriginalArticleType>1</OriginalArticleType>\n<CanReprint>1</CanReprint>\n"
                 "<NeedReplaceContent>1</NeedReplaceContent>\n"
                 "<NeedShowReprintSource>1</NeedShowReprintSource>\n</item>\n</ResultList>\n"
                 "<CheckState>2</CheckState>\n</CopyrightCheckResult>\n</xml>"},
        {"subscribe_msg_popup_event",
         kHead + "<MsgType><![CDATA[event]]></MsgType>\n"
                 "<Event><![CDATA[subscribe_msg_popup_event]]></Event>\n"
                 "<SubscribeMsgPopupEvent><List><TemplateId><![CDATA["
                 "VRR0UEO9VJOLs0MHlU0OilqX6MVFDwH3_3gz3Oc0NIc]]></TemplateId>\n"
                 "<SubscribeStatusString><![CDATA[accept]]></SubscribeStatusString>\n"
                 "<PopupScene>2</PopupScene>\n</List>\n</SubscribeMsgPopupEvent>\n</xml>"},
        {"subscribe_msg_change_event",
         kHead + "<MsgType><![CDATA[event]]></MsgType>\n"
                 "<Event><![CDATA[subscribe_msg_change_event]]></Event>\n"
                 "<SubscribeMsgChangeEvent><List><TemplateId><![CDATA["
                 "VRR0UEO9VJOLs0MHlU0OilqX6MVFDwH3_3gz3Oc0NIc]]></TemplateId>\n"
                 "<SubscribeStatusString><![CDATA[reject]]></SubscribeStatusString>\n"
                 "</List>\n</SubscribeMsgChangeEvent>\n</xml>"},
        {"subscribe_msg_sent_event",
         kHead + "<MsgType><![CDATA[event]]></MsgType>\n"
                 "<Event><![CDATA[subscribe_msg_sent_event]]></Event>\n"
                 "<SubscribeMsgSentEvent><List><TemplateId><![CDATA["
                 "VRR0UEO9VJOLs0MHlU0OilqX6MVFDwH3_3gz3Oc0NIc]]></TemplateId>\n"
                 "<MsgID>1700827132819554304</MsgID>\n<ErrorCode>0</ErrorCode>\n"
                 "<ErrorStatus><![CDATA[success]]></ErrorStatus>\n</List>\n"
                 "</SubscribeMsgSentEvent>\n</xml>"},
        {"kf_create_session", kHead + "<MsgType><![CDATA[event]]></MsgType>\n"
                                      "<Event><![CDATA[kf_create_session]]></Event>\n"
                                      "<KfAccount><![CDATA[test1@test]]></KfAccount>\n</xml>"},
        {"kf_close_session", kHead + "<MsgType><![CDATA[event]]></MsgType>\n"
                                     "<Event><![CDATA[kf_close_session]]></Event>\n"
                                     "<KfAccount><![CDATA[test1@test]]></KfAccount>\n</xml>"},
        {"kf_switch_session", kHead + "<MsgType><![CDATA[event]]></MsgType>\n"
                                      "<Event><![CDATA[kf_switch_session]]></Event>\n"
                                      "<FromKfAccount><![CDATA[test1@test]]></FromKfAccount>\n"
                                      "<ToKfAccount><![CDATA[test2@test]]></ToKfAccount>\n"
                                      "</xml>"},
    };
    std::set<std::string> inCatalogue;
    for (const auto& type : pushCatalogue()) {
        inCatalogue.insert(std::string(type.id));
    }
    for (const auto& [id, bytes] : expected) {
        EXPECT_EQ(composed(id), bytes) << id;
        EXPECT_TRUE(inCatalogue.erase(id)) << id;
    }
    EXPECT_TRUE(inCatalogue.empty()) << "a type without expected bytes: " << *inCatalogue.begin();
}

// The texts an element holds, read back by a conforming XML reader; nested elements by
// their leaf name.
std::map<std::string, std::string> readBack(const std::string& xml, std::string& error) {
    std::map<std::string, std::string> texts;
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    QString text;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            text.clear();
            break;
        case QXmlStreamReader::Characters:
            text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            texts[reader.name().toString().toStdString()] = text.toStdString();
            text.clear();
            break;
        default:
            break;
        }
    }
    error = reader.hasError() ? reader.errorString().toStdString() : "";
    return texts;
}

TEST(PushCatalogue, AnyTextInAnyElementReadsBackExactly) {
    const std::string hostile[] = {"a]]>b", "<&>", "]]]]>>", "x]]><![CDATA[y", "&amp;", "中文]]>"};
    for (const auto& type : pushCatalogue()) {
        for (const auto& element : type.elements) {
            for (const auto& value : hostile) {
                PushDraft draft(type);
                ASSERT_FALSE(draft.set(element.name(), value));
                auto values = fixedValues();
                const auto xml = draft.compose(values).xml;
                std::string error;
                const auto texts = readBack(xml, error);
                ASSERT_EQ(error, "") << type.id << " " << element.path << "\n" << xml;
                const auto found = texts.find(std::string(element.name()));
                ASSERT_NE(found, texts.end()) << type.id << " " << element.path;
                EXPECT_EQ(found->second, value) << type.id << " " << element.path;
            }
        }
    }
}

TEST(PushDraft, SetsByElementOrOptionNameAndRefusesOthers) {
    PushDraft draft(*findPushType("location"));
    EXPECT_FALSE(draft.set("Location_X", "1.5"));
    EXPECT_FALSE(draft.set("y", "2.5"));
    EXPECT_FALSE(draft.setAssignment("Label=a=b"));
    EXPECT_FALSE(draft.setAssignment("MsgId=42"));
    auto values = fixedValues();
    const auto xml = draft.compose(values).xml;
    EXPECT_NE(xml.find("<Location_X>1.5</Location_X>\n<Location_Y>2.5</Location_Y>"),
              std::string::npos);
    EXPECT_NE(xml.find("<Label><![CDATA[a=b]]></Label>\n<MsgId>42</MsgId>\n</xml>"),
              std::string::npos)
        << xml;

    const auto unknown = draft.set("Content", "x");
    ASSERT_TRUE(unknown);
    EXPECT_NE(unknown->find("a location push has no element \"Content\""), std::string::npos);
    EXPECT_NE(unknown->find("Label (label)"), std::string::npos) << *unknown;
    EXPECT_NE(unknown->find("Location_X (x)"), std::string::npos) << *unknown;
    // Names are exact: the platform's element names are case-sensitive.
    EXPECT_TRUE(draft.set("location_x", "1"));
    EXPECT_TRUE(draft.setAssignment("Label"));
    EXPECT_TRUE(draft.setAssignment("=v"));
}

// Elements the platform sends only in some pushes appear only when given, where real
// pushes place them: Recognition after MsgId, then MsgDataId and Idx.
TEST(PushDraft, OptionalElementsAreSentOnlyWhenGiven) {
    const auto& voice = *findPushType("voice");
    auto values = fixedValues();
    const auto bare = PushDraft(voice).compose(values).xml;
    for (const auto* name : {"Recognition", "MsgDataId", "Idx"}) {
        EXPECT_EQ(bare.find(name), std::string::npos) << name;
    }
    PushDraft draft(voice);
    ASSERT_FALSE(draft.set("recognition", "腾讯微信团队"));
    ASSERT_FALSE(draft.set("MsgDataId", "2247483653"));
    ASSERT_FALSE(draft.set("idx", "1"));
    const auto xml = draft.compose(values).xml;
    const auto msgId = xml.find("</MsgId>\n");
    ASSERT_NE(msgId, std::string::npos) << xml;
    EXPECT_EQ(xml.substr(msgId), "</MsgId>\n<Recognition><![CDATA[腾讯微信团队]]></Recognition>\n"
                                 "<MsgDataId>2247483653</MsgDataId>\n<Idx>1</Idx>\n</xml>");
}

// Count says how many pictures came; the list holds exactly that many, each its own.
TEST(PushDraft, PictureCountMatchesTheItems) {
    const auto& pictures = *findPushType("pic_photo_or_album");
    for (const int count : {0, 1, 3}) {
        SCOPED_TRACE(count);
        PushDraft draft(pictures);
        ASSERT_FALSE(draft.set("Count", std::to_string(count)));
        auto values = fixedValues();
        const auto xml = draft.compose(values).xml;
        EXPECT_NE(xml.find("<Count>" + std::to_string(count) + "</Count>"), std::string::npos);
        std::set<std::string> sums;
        for (auto at = xml.find("<item><PicMd5Sum><![CDATA["); at != std::string::npos;
             at = xml.find("<item><PicMd5Sum><![CDATA[", at + 1)) {
            sums.insert(xml.substr(at + 26, 32));
        }
        EXPECT_EQ(sums.size(), static_cast<std::size_t>(count)) << xml;
        std::string error;
        readBack(xml, error);
        EXPECT_EQ(error, "") << xml;
    }
}

// A nested element is named by its path as --type list shows it, or by its own name.
TEST(PushDraft, SetsANestedElementByItsPath) {
    PushDraft draft(*findPushType("scancode_push"));
    EXPECT_FALSE(draft.set("ScanCodeInfo/ScanResult", "by-path"));
    auto values = fixedValues();
    EXPECT_NE(draft.compose(values).xml.find("<ScanResult><![CDATA[by-path]]>"), std::string::npos);
    EXPECT_TRUE(draft.set("ScanCodeInfo/Nothing", "x"));
}

TEST(PushDraft, ReportsTheAddressesAndTimeItComposedWith) {
    PushDraft draft(*findPushType("click"));
    ASSERT_FALSE(draft.set("to", "gh_a&b"));
    ASSERT_FALSE(draft.set("from", "o<1>"));
    auto values = fixedValues();
    const auto push = draft.compose(values);
    EXPECT_EQ(push.toUserName, "gh_a&b");
    EXPECT_EQ(push.fromUserName, "o<1>");
    EXPECT_EQ(push.seconds, 1714036504);
}

// A later window builds its form from the catalogue, so what it relies on is held here.
TEST(PushCatalogue, IsGroupedAndEveryRowNamedOnce) {
    PushGroup last = PushGroup::Message;
    std::set<std::string_view> ids;
    for (const auto& type : pushCatalogue()) {
        EXPECT_GE(static_cast<int>(type.group), static_cast<int>(last)) << type.id;
        last = type.group;
        EXPECT_TRUE(ids.insert(type.id).second) << type.id;
        EXPECT_FALSE(type.title.empty()) << type.id;
        EXPECT_EQ(findPushType(type.id), &type);
        std::set<std::string_view> names;
        for (const auto& element : type.elements) {
            EXPECT_TRUE(names.insert(element.name()).second) << type.id << " " << element.path;
            EXPECT_TRUE(names.insert(element.option).second) << type.id << " " << element.option;
            // --type list shows path and option: both name this element for --field.
            EXPECT_EQ(findElement(type, element.path), &element) << type.id << " " << element.path;
            EXPECT_EQ(findElement(type, element.option), &element) << type.id;
        }
    }
    EXPECT_EQ(last, PushGroup::Notice);
    EXPECT_EQ(findPushType("LOCATION"), nullptr);
    EXPECT_EQ(groupTitle(PushGroup::MenuEvent), "菜单事件");
}

} // namespace
} // namespace vantrel::platform
