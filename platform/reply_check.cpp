#include "platform/reply_check.h"

#include "platform/user_text.h"
#include "platform/xml_pieces.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::platform {

namespace {

// Earliest time a reply can honestly carry; anything before is a stray number.
constexpr std::int64_t kYear2000 = 946'684'800;
constexpr std::int64_t kClockSkewAllowance = 24 * 60 * 60;
// Seconds reach 11 digits only in the year 5138; past that it is milliseconds.
constexpr std::int64_t kMillisecondsFrom = 100'000'000'000;
// The platform's reference for passive replies, ArticleCount of 回复图文消息
// (developers.weixin.qq.com/doc/offiaccount/Message_Management/Passive_user_reply_message.html):
// "当用户发送文本、图片、语音、视频、图文、地理位置这六种消息时，开发者只能回复1条图文消息；
// 其余场景最多可回复8条图文消息". A follower's 图文 reaches the server as a link message;
// shortvideo is not among the six. The platform shows the first articles and drops the rest,
// so more is doubtful, not fatal.
constexpr int kArticlesForMessage = 1;
constexpr int kArticlesForEvent = 8;
// A passive reply nests four deep at most (xml, Articles, item, Title); a reply nested far
// deeper is refused rather than followed.
constexpr std::size_t kMaxNesting = 256;
// The reader gets the body a piece at a time, so it never holds a decoded copy of all of
// it, and the prolog can be cut short: a reply starts with <xml> within a few bytes.
constexpr std::size_t kMaxPrologBytes = 64 * 1024;
// Of each element's text only this much is kept, far more than any value the rules
// compare; of the server's text a finding quotes less still.
constexpr qsizetype kMaxKeptChars = 2048;
constexpr qsizetype kMaxQuotedChars = 64;
constexpr qsizetype kMaxReaderMessageChars = 160;

// The elements of a reply the rules read. Everything else is passed over unkept.
enum class Slot : std::uint8_t {
    Other,
    Root,
    ToUserName,
    FromUserName,
    CreateTime,
    MsgType,
    Content,
    ArticleCount,
    Articles,
    Item,
    Title, // the four fields of an item, kept per article
    Description,
    PicUrl,
    Url,
    Image,
    ImageMediaId,
    Voice,
    VoiceMediaId,
    Video,
    VideoMediaId,
    Music,
    ThumbMediaId,
    TransInfo,
    KfAccount,
    Count,
};

constexpr std::size_t kSlotCount = static_cast<std::size_t>(Slot::Count);
constexpr std::size_t kArticleFieldCount = 4;

struct KnownElement {
    Slot parent;
    const char* name;
    Slot slot;
    const char* path; // as findings name it
};

constexpr std::array<KnownElement, 22> kKnownElements{{
    {Slot::Root, "ToUserName", Slot::ToUserName, "ToUserName"},
    {Slot::Root, "FromUserName", Slot::FromUserName, "FromUserName"},
    {Slot::Root, "CreateTime", Slot::CreateTime, "CreateTime"},
    {Slot::Root, "MsgType", Slot::MsgType, "MsgType"},
    {Slot::Root, "Content", Slot::Content, "Content"},
    {Slot::Root, "ArticleCount", Slot::ArticleCount, "ArticleCount"},
    {Slot::Root, "Articles", Slot::Articles, "Articles"},
    {Slot::Articles, "item", Slot::Item, "Articles/item"},
    {Slot::Item, "Title", Slot::Title, "Title"},
    {Slot::Item, "Description", Slot::Description, "Description"},
    {Slot::Item, "PicUrl", Slot::PicUrl, "PicUrl"},
    {Slot::Item, "Url", Slot::Url, "Url"},
    {Slot::Root, "Image", Slot::Image, "Image"},
    {Slot::Image, "MediaId", Slot::ImageMediaId, "Image/MediaId"},
    {Slot::Root, "Voice", Slot::Voice, "Voice"},
    {Slot::Voice, "MediaId", Slot::VoiceMediaId, "Voice/MediaId"},
    {Slot::Root, "Video", Slot::Video, "Video"},
    {Slot::Video, "MediaId", Slot::VideoMediaId, "Video/MediaId"},
    {Slot::Root, "Music", Slot::Music, "Music"},
    {Slot::Music, "ThumbMediaId", Slot::ThumbMediaId, "Music/ThumbMediaId"},
    {Slot::Root, "TransInfo", Slot::TransInfo, "TransInfo"},
    {Slot::TransInfo, "KfAccount", Slot::KfAccount, "TransInfo/KfAccount"},
}};

Slot knownChild(Slot parent, QStringView name) {
    if (parent == Slot::Other) {
        return Slot::Other;
    }
    for (const auto& known : kKnownElements) {
        if (known.parent == parent && name == QLatin1String(known.name)) {
            return known.slot;
        }
    }
    return Slot::Other;
}

std::string pathOf(Slot slot) {
    for (const auto& known : kKnownElements) {
        if (known.slot == slot) {
            return known.path;
        }
    }
    return {};
}

bool isArticleField(Slot slot) {
    return slot >= Slot::Title && slot <= Slot::Url;
}

std::size_t articleFieldIndex(Slot slot) {
    return static_cast<std::size_t>(slot) - static_cast<std::size_t>(Slot::Title);
}

// One element's text, kept up to a bound.
struct Text {
    bool present = false; // the element was there
    bool cut = false;     // its text ran past what was kept
    QString kept;

    void append(QStringView more) {
        const qsizetype room = kMaxKeptChars - kept.size();
        if (more.size() > room) {
            kept += more.first(room);
            cut = true;
        } else {
            kept += more;
        }
    }
    bool isEmpty() const { return kept.isEmpty() && !cut; }
    bool equals(const QString& value) const { return !cut && kept == value; }
    bool equals(const char* value) const { return !cut && kept == QLatin1String(value); }
};

using Article = std::array<Text, kArticleFieldCount>;

// What the rules read of a reply; its size has a bound of its own, however long the reply.
struct Reply {
    Text root; // its name
    std::array<Text, kSlotCount> fields;
    int items = 0;
    std::vector<Article> articles; // the first kArticlesForEvent items

    const Text& field(Slot slot) const { return fields[static_cast<std::size_t>(slot)]; }

    // Takes note of an element as it opens: says how its children are read (Other: as
    // unknown ones) and where its text goes (nowhere when it is not kept).
    std::pair<Slot, Text*> open(Slot slot, QStringView name) {
        if (slot == Slot::Root) {
            root.present = true;
            root.append(name);
            return {slot, nullptr};
        }
        if (slot == Slot::Item) {
            ++items;
            if (articles.size() >= static_cast<std::size_t>(kArticlesForEvent)) {
                return {Slot::Other, nullptr};
            }
            articles.emplace_back();
            return {slot, nullptr};
        }
        if (slot == Slot::Other) {
            return {slot, nullptr};
        }
        Text* text = isArticleField(slot) ? &articles.back()[articleFieldIndex(slot)]
                                          : &fields[static_cast<std::size_t>(slot)];
        if (text->present) {
            return {Slot::Other, nullptr}; // of two, the first is the one read
        }
        text->present = true;
        return {slot, text};
    }
};

void addError(std::vector<Finding>& findings, std::string text) {
    findings.push_back({Severity::Error, std::move(text)});
}

void addWarning(std::vector<Finding>& findings, std::string text) {
    findings.push_back({Severity::Warning, std::move(text)});
}

// Server text in a finding is cut short where it is long, never inside a character.
// Escaping for the terminal is the printer's job.
struct Excerpt {
    std::string text;
    bool cut = false;
};

Excerpt excerpt(QStringView text, qsizetype max) {
    if (text.size() <= max) {
        return {text.toString().toStdString(), false};
    }
    const auto shown = text[max - 1].isHighSurrogate() ? max - 1 : max;
    return {text.first(shown).toString().toStdString(), true};
}

std::string quoted(QStringView text, bool cut = false, const char* open = "\"",
                   const char* close = "\"") {
    const auto shown = excerpt(text, kMaxQuotedChars);
    return open + shown.text + close + (cut || shown.cut ? "..." : "");
}

std::string quoted(const Text& text) {
    return quoted(text.kept, text.cut);
}

// Our own values (the IDs the push carried) are shown whole.
std::string ours(const QString& text) {
    return "\"" + text.toStdString() + "\"";
}

std::string where(const QXmlStreamReader& reader) {
    return translated("ReplyCheck", "line %1, column %2")(reader.lineNumber(),
                                                          reader.columnNumber());
}

// Runs the reader over the body a piece at a time, keeping what the rules read. Returns
// the finding that stopped it, if any.
std::optional<std::string> read(std::string_view body, Reply& reply) {
    QXmlStreamReader reader;
    XmlPieces pieces(reader, body);
    std::vector<Slot> open;
    std::vector<Text*> texts; // for each open element, where its text goes
    for (;;) {
        switch (reader.readNext()) {
        case QXmlStreamReader::Invalid:
            if (!pieces.wantsMore()) {
                // The reader's message may quote the server's text too (an entity's name).
                // It is Qt's own text, in English: no catalogue of Qt's is loaded.
                const auto message = excerpt(reader.errorString(), kMaxReaderMessageChars);
                return translated("ReplyCheck", "the reply is not well-formed XML: %1 (%2)")(
                    message.text + (message.cut ? "..." : ""), where(reader));
            }
            if (!reply.root.present && pieces.fed() >= kMaxPrologBytes) {
                return translated("ReplyCheck", "the reply has more than %1 KiB before its "
                                                "first element; a passive reply starts with "
                                                "<xml>")(kMaxPrologBytes / 1024);
            }
            pieces.feed();
            break;
        case QXmlStreamReader::DTD: {
            // Reported once the declaration is read, before anything refers to an entity:
            // stopping here is what keeps an entity from ever being expanded.
            const auto entities = reader.entityDeclarations().size();
            return translated("ReplyCheck",
                              "the reply carries a DOCTYPE%1 (%2); a passive reply has none, "
                              "and it is not read any further")(
                entities > 0
                    ? (entities == 1 ? translated("ReplyCheck", " declaring 1 entity")()
                                     : translated("ReplyCheck", " declaring %1 entities")(entities))
                    : std::string(),
                where(reader));
        }
        case QXmlStreamReader::StartElement: {
            const Slot slot = open.empty() ? Slot::Root : knownChild(open.back(), reader.name());
            const auto [readAs, text] = reply.open(slot, reader.name());
            open.push_back(readAs);
            texts.push_back(text);
            if (open.size() > kMaxNesting) {
                return translated("ReplyCheck", "the reply nests elements more than %1 deep "
                                                "(line %2)")(kMaxNesting, reader.lineNumber());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            texts.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!texts.empty() && texts.back() != nullptr &&
                (reader.isCDATA() || !reader.isWhitespace())) {
                texts.back()->append(reader.text());
            }
            break;
        case QXmlStreamReader::EndDocument:
            return std::nullopt;
        default:
            break;
        }
    }
}

void requireText(const Text& text, const std::string& path, std::vector<Finding>& findings) {
    if (!text.present) {
        addError(findings, translated("ReplyCheck", "%1 is missing")(path));
    } else if (text.isEmpty()) {
        addError(findings, translated("ReplyCheck", "%1 is empty")(path));
    }
}

void requireText(const Reply& reply, Slot slot, std::vector<Finding>& findings) {
    requireText(reply.field(slot), pathOf(slot), findings);
}

void checkAddressing(const Reply& reply, const ReplyExpectation& expected,
                     std::vector<Finding>& findings) {
    const auto follower = QString::fromUtf8(expected.followerOpenId);
    const auto account = QString::fromUtf8(expected.accountId);
    const Text& to = reply.field(Slot::ToUserName);
    const Text& from = reply.field(Slot::FromUserName);
    if (to.present && from.present && !to.equals(follower) && !from.equals(account) &&
        to.equals(account) && from.equals(follower)) {
        addError(findings, translated("ReplyCheck",
                                      "ToUserName and FromUserName are swapped: a reply goes to "
                                      "the follower %1 and comes from the account %2")(
                               ours(follower), ours(account)));
        return;
    }
    if (!to.present) {
        addError(findings, translated("ReplyCheck", "%1 is missing")("ToUserName"));
    } else if (!to.equals(follower)) {
        addError(findings,
                 translated("ReplyCheck", "ToUserName is %1, expected the follower's OpenID %2")(
                     quoted(to), ours(follower)));
    }
    if (!from.present) {
        addError(findings, translated("ReplyCheck", "%1 is missing")("FromUserName"));
    } else if (!from.equals(account)) {
        addError(findings, translated("ReplyCheck", "FromUserName is %1, expected the account %2")(
                               quoted(from), ours(account)));
    }
}

void checkCreateTime(const Reply& reply, std::int64_t now, std::vector<Finding>& findings) {
    const Text& createTime = reply.field(Slot::CreateTime);
    if (!createTime.present) {
        addError(findings, translated("ReplyCheck", "%1 is missing")("CreateTime"));
        return;
    }
    bool ok = false;
    const auto value = createTime.kept.trimmed().toLongLong(&ok);
    if (!ok || createTime.cut) {
        addError(findings, translated("ReplyCheck", "%1 %2 is not a number")("CreateTime",
                                                                             quoted(createTime)));
        return;
    }
    // The platform asks only for an integer (消息创建时间（整型）), and replies in
    // milliseconds reach followers: the two most used Node libraries send them.
    if (value >= kMillisecondsFrom) {
        addWarning(findings, translated("ReplyCheck",
                                        "CreateTime %1 is in milliseconds; the "
                                        "platform expects Unix seconds (%2)")(value, value / 1000));
    } else if (value < kYear2000 || value > now + kClockSkewAllowance) {
        addWarning(findings, translated("ReplyCheck", "CreateTime %1 is not a plausible Unix time "
                                                      "in seconds (now is %2)")(value, now));
    }
}

std::string tooManyArticles(PushKind push, int items) {
    switch (push) {
    case PushKind::Message:
        return translated("ReplyCheck",
                          "a news reply to a text, image, voice, video, link or location message "
                          "carries 1 article, this one %1; the platform shows only the first 1")(
            items);
    case PushKind::Event:
        return translated("ReplyCheck", "a news reply carries 1 to 8 articles, this one %1; the "
                                        "platform shows only the first 8")(items);
    case PushKind::Unknown:
        break;
    }
    return translated("ReplyCheck",
                      "a news reply carries 1 to 8 articles (1 in reply to a text, image, voice, "
                      "video, link or location message), this one %1; the platform shows only "
                      "the first 8")(items);
}

void checkNews(const Reply& reply, PushKind push, std::vector<Finding>& findings) {
    const Text& countText = reply.field(Slot::ArticleCount);
    const bool hasArticles = reply.field(Slot::Articles).present;
    if (!hasArticles) {
        addError(findings, translated("ReplyCheck", "%1 is missing")("Articles"));
    }
    if (!countText.present) {
        addError(findings, translated("ReplyCheck", "%1 is missing")("ArticleCount"));
    } else {
        bool ok = false;
        const int count = countText.kept.trimmed().toInt(&ok);
        if (!ok || countText.cut) {
            addError(findings, translated("ReplyCheck", "%1 %2 is not a number")(
                                   "ArticleCount", quoted(countText)));
        } else if (count != reply.items) {
            addError(findings,
                     translated("ReplyCheck", "ArticleCount is %1 but Articles holds %2 item(s)")(
                         count, reply.items));
        }
    }
    if (!hasArticles) {
        return;
    }
    const int shown = articleLimit(push);
    if (reply.items < 1) {
        addError(findings, translated("ReplyCheck", "Articles holds no item; a news reply "
                                                    "carries at least 1 article")());
    } else if (reply.items > shown) {
        addWarning(findings, tooManyArticles(push, reply.items));
    }
    // Only the articles the follower would see are held to the rules. A missing field is
    // an error; an empty one shows as a card without it.
    static constexpr std::array<const char*, kArticleFieldCount> kFieldNames{"Title", "Description",
                                                                             "PicUrl", "Url"};
    const auto checked = std::min(reply.articles.size(), static_cast<std::size_t>(shown));
    for (std::size_t i = 0; i < checked; ++i) {
        std::string missing;
        std::string empty;
        for (std::size_t f = 0; f < kArticleFieldCount; ++f) {
            const Text& field = reply.articles[i][f];
            auto& list = field.present ? empty : missing;
            if (!field.present || field.isEmpty()) {
                list += (list.empty() ? "" : ", ") + std::string(kFieldNames[f]);
            }
        }
        if (!missing.empty()) {
            addError(findings,
                     translated("ReplyCheck", "Articles/item %1: %2 missing")(i + 1, missing));
        }
        if (!empty.empty()) {
            addWarning(findings,
                       translated("ReplyCheck", "Articles/item %1: %2 empty")(i + 1, empty));
        }
    }
}

void checkBody(const Reply& reply, PushKind push, std::vector<Finding>& findings) {
    const Text& type = reply.field(Slot::MsgType);
    if (!type.present) {
        addError(findings, translated("ReplyCheck", "%1 is missing")("MsgType"));
        return;
    }
    // Each media reply names its media inside a wrapper element of its own.
    struct Media {
        const char* type;
        Slot wrapper;
        Slot mediaId;
    };
    static constexpr std::array<Media, 3> kMedia{{
        {"image", Slot::Image, Slot::ImageMediaId},
        {"voice", Slot::Voice, Slot::VoiceMediaId},
        {"video", Slot::Video, Slot::VideoMediaId},
    }};
    if (type.equals("text")) {
        requireText(reply, Slot::Content, findings);
        return;
    }
    for (const auto& media : kMedia) {
        if (type.equals(media.type)) {
            if (!reply.field(media.wrapper).present) {
                addError(findings,
                         translated("ReplyCheck", "%1 is missing")(pathOf(media.wrapper)));
            } else {
                requireText(reply, media.mediaId, findings);
            }
            return;
        }
    }
    if (type.equals("music")) {
        if (!reply.field(Slot::Music).present) {
            addError(findings, translated("ReplyCheck", "%1 is missing")("Music"));
        } else {
            requireText(reply, Slot::ThumbMediaId, findings);
        }
        return;
    }
    if (type.equals("news")) {
        checkNews(reply, push, findings);
        return;
    }
    if (type.equals("transfer_customer_service")) {
        // TransInfo is optional; given, it names the agent to hand the follower to.
        if (reply.field(Slot::TransInfo).present) {
            requireText(reply, Slot::KfAccount, findings);
        }
        return;
    }
    addError(findings,
             translated("ReplyCheck", "MsgType %1 is no passive reply: text, image, voice, video, "
                                      "music, news or transfer_customer_service")(quoted(type)));
}

std::string milliseconds(std::chrono::microseconds latency) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f ms",
                  static_cast<double>(latency.count()) / 1000.0);
    return text.data();
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool isIdentity(std::string_view encoding) {
    constexpr std::string_view kIdentity = "identity";
    return encoding.empty() ||
           std::equal(encoding.begin(), encoding.end(), kIdentity.begin(), kIdentity.end(),
                      [](char a, char b) { return (a | 0x20) == b; });
}

} // namespace

PushKind pushKindOf(std::string_view msgType) {
    static constexpr std::array<std::string_view, 6> kOneArticle{"text",  "image", "voice",
                                                                 "video", "link",  "location"};
    return std::find(kOneArticle.begin(), kOneArticle.end(), msgType) != kOneArticle.end()
               ? PushKind::Message
               : PushKind::Event;
}

int articleLimit(PushKind push) {
    return push == PushKind::Message ? kArticlesForMessage : kArticlesForEvent;
}

bool ReplyCheck::hasErrors() const {
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& finding) { return finding.severity == Severity::Error; });
}

bool ReplyCheck::fails(bool strict) const {
    return strict ? !findings.empty() : hasErrors();
}

ReplyCheck checkPassiveReply(const std::string& body, const ReplyExpectation& expected) {
    ReplyCheck check;
    auto& findings = check.findings;
    if (expected.latency && *expected.latency > kReplyDeadline) {
        addError(findings,
                 translated("ReplyCheck",
                            "the reply took %1, over the platform's 5-second deadline: "
                            "it drops the connection and pushes the message again, and "
                            "the follower never sees this reply")(milliseconds(*expected.latency)));
    }
    if (body.empty() || body == "success") {
        check.noReply = findings.empty();
        return check;
    }
    if (expected.contentEncoding && !isIdentity(trimmed(*expected.contentEncoding))) {
        addError(findings,
                 translated("ReplyCheck", "the reply comes with Content-Encoding: %1; the platform "
                                          "asks for no encoding (it sends no Accept-Encoding) and "
                                          "reads the body as plain XML")(
                     quoted(QString::fromUtf8(*expected.contentEncoding), false, "", "")));
        return check;
    }
    const auto bare = trimmed(body);
    if (bare == "success") {
        addError(findings, translated("ReplyCheck", "\"success\" has white space around it; the "
                                                    "platform wants exactly \"success\" or an "
                                                    "empty body")());
        return check;
    }
    if (!bare.empty() && (bare.front() == '{' || bare.front() == '[')) {
        addError(findings, translated("ReplyCheck", "the reply is JSON; a passive reply must be "
                                                    "XML (JSON belongs to the customer-service "
                                                    "message API)")());
        return check;
    }
    Reply reply;
    if (auto stop = read(body, reply)) {
        addError(findings, std::move(*stop));
        return check;
    }
    if (!reply.root.present) {
        addError(findings, translated("ReplyCheck", "the reply holds no XML element")());
        return check;
    }
    if (!reply.root.equals("xml")) {
        addError(findings, translated("ReplyCheck", "the root element is %1, expected <xml>")(
                               quoted(reply.root.kept, reply.root.cut, "<", ">")));
    }
    checkAddressing(reply, expected, findings);
    checkCreateTime(reply, expected.nowSeconds, findings);
    checkBody(reply, expected.push, findings);
    return check;
}

} // namespace vantrel::platform
