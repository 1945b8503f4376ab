#include "platform/reply_check.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <memory>

namespace vantrel::platform {

namespace {

// Earliest time a reply can honestly carry; anything before is a stray number.
constexpr std::int64_t kYear2000 = 946'684'800;
constexpr std::int64_t kClockSkewAllowance = 24 * 60 * 60;
// Seconds reach 11 digits only in the year 5138; past that it is milliseconds.
constexpr std::int64_t kMillisecondsFrom = 100'000'000'000;
constexpr int kMaxArticles = 8;
// A passive reply nests four deep at most (xml, Articles, item, Title). The tree is torn
// down recursively, so a reply nested millions deep (a few megabytes of "<a>") would
// overflow the stack; it is refused long before that.
constexpr std::size_t kMaxNesting = 256;

struct Element {
    QString name;
    QString text;
    std::vector<std::unique_ptr<Element>> children;

    const Element* child(const QString& childName) const {
        for (const auto& c : children) {
            if (c->name == childName) {
                return c.get();
            }
        }
        return nullptr;
    }
    int count(const QString& childName) const {
        return static_cast<int>(std::count_if(children.begin(), children.end(),
                                              [&](const auto& c) { return c->name == childName; }));
    }
};

std::string quoted(const QString& text) {
    return "\"" + text.toStdString() + "\"";
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Reads the whole document into a tree; on an error, says where it broke.
std::unique_ptr<Element> parse(const std::string& body, std::string& error) {
    QXmlStreamReader reader(QByteArray(body.data(), static_cast<qsizetype>(body.size())));
    std::unique_ptr<Element> root;
    std::vector<Element*> open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            auto element = std::make_unique<Element>();
            element->name = reader.name().toString();
            auto* raw = element.get();
            if (open.empty()) {
                root = std::move(element);
            } else {
                open.back()->children.push_back(std::move(element));
            }
            open.push_back(raw);
            if (open.size() > kMaxNesting) {
                error = "the reply nests elements more than " + std::to_string(kMaxNesting) +
                        " deep (line " + std::to_string(reader.lineNumber()) + ")";
                return nullptr;
            }
        } else if (reader.isEndElement()) {
            open.pop_back();
        } else if (reader.isCharacters() && !open.empty() &&
                   (reader.isCDATA() || !reader.isWhitespace())) {
            open.back()->text += reader.text();
        }
    }
    if (reader.hasError()) {
        error = "the reply is not well-formed XML: " + reader.errorString().toStdString() +
                " (line " + std::to_string(reader.lineNumber()) + ", column " +
                std::to_string(reader.columnNumber()) + ")";
        return nullptr;
    }
    return root;
}

void requireText(const Element* parent, const QString& path, const QString& name,
                 std::vector<std::string>& findings) {
    const Element* element = parent ? parent->child(name) : nullptr;
    const auto where = path.isEmpty() ? name : path + "/" + name;
    if (element == nullptr) {
        findings.push_back(where.toStdString() + " is missing");
    } else if (element->text.isEmpty()) {
        findings.push_back(where.toStdString() + " is empty");
    }
}

void checkAddressing(const Element& root, const ReplyExpectation& expected,
                     std::vector<std::string>& findings) {
    const auto follower = QString::fromUtf8(expected.followerOpenId);
    const auto account = QString::fromUtf8(expected.accountId);
    const Element* to = root.child("ToUserName");
    const Element* from = root.child("FromUserName");
    if (to && from && to->text != follower && from->text != account && to->text == account &&
        from->text == follower) {
        findings.push_back("ToUserName and FromUserName are swapped: a reply goes to the "
                           "follower " +
                           quoted(follower) + " and comes from the account " + quoted(account));
        return;
    }
    if (to == nullptr) {
        findings.push_back("ToUserName is missing");
    } else if (to->text != follower) {
        findings.push_back("ToUserName is " + quoted(to->text) +
                           ", expected the follower's OpenID " + quoted(follower));
    }
    if (from == nullptr) {
        findings.push_back("FromUserName is missing");
    } else if (from->text != account) {
        findings.push_back("FromUserName is " + quoted(from->text) + ", expected the account " +
                           quoted(account));
    }
}

void checkCreateTime(const Element& root, std::int64_t now, std::vector<std::string>& findings) {
    const Element* createTime = root.child("CreateTime");
    if (createTime == nullptr) {
        findings.push_back("CreateTime is missing");
        return;
    }
    bool ok = false;
    const auto value = createTime->text.trimmed().toLongLong(&ok);
    if (!ok) {
        findings.push_back("CreateTime " + quoted(createTime->text) + " is not a number");
        return;
    }
    if (value >= kMillisecondsFrom) {
        findings.push_back("CreateTime " + std::to_string(value) +
                           " is in milliseconds; the platform expects Unix seconds (" +
                           std::to_string(value / 1000) + ")");
    } else if (value < kYear2000 || value > now + kClockSkewAllowance) {
        findings.push_back("CreateTime " + std::to_string(value) +
                           " is not a plausible Unix time in seconds (now is " +
                           std::to_string(now) + ")");
    }
}

void checkNews(const Element& root, std::vector<std::string>& findings) {
    const Element* countElement = root.child("ArticleCount");
    const Element* articles = root.child("Articles");
    const int items = articles ? articles->count("item") : 0;
    if (articles == nullptr) {
        findings.push_back("Articles is missing");
    }
    if (countElement == nullptr) {
        findings.push_back("ArticleCount is missing");
    } else {
        bool ok = false;
        const int count = countElement->text.trimmed().toInt(&ok);
        if (!ok) {
            findings.push_back("ArticleCount " + quoted(countElement->text) + " is not a number");
        } else if (count != items) {
            findings.push_back("ArticleCount is " + std::to_string(count) + " but Articles holds " +
                               std::to_string(items) + " item(s)");
        }
    }
    if (articles != nullptr && (items < 1 || items > kMaxArticles)) {
        findings.push_back("a news reply carries 1 to 8 articles, this one " +
                           std::to_string(items));
    }
}

void checkBody(const Element& root, std::vector<std::string>& findings) {
    const Element* msgType = root.child("MsgType");
    if (msgType == nullptr) {
        findings.push_back("MsgType is missing");
        return;
    }
    const auto& type = msgType->text;
    // Each media reply names its media inside a wrapper element of its own.
    static const std::array<std::pair<const char*, const char*>, 3> media{
        {{"image", "Image"}, {"voice", "Voice"}, {"video", "Video"}}};
    if (type == "text") {
        requireText(&root, {}, "Content", findings);
        return;
    }
    for (const auto& [name, wrapper] : media) {
        if (type == QLatin1String(name)) {
            const Element* outer = root.child(wrapper);
            if (outer == nullptr) {
                findings.push_back(std::string(wrapper) + " is missing");
            } else {
                requireText(outer, wrapper, "MediaId", findings);
            }
            return;
        }
    }
    if (type == "music") {
        const Element* music = root.child("Music");
        if (music == nullptr) {
            findings.push_back("Music is missing");
        } else {
            requireText(music, "Music", "ThumbMediaId", findings);
        }
        return;
    }
    if (type == "news") {
        checkNews(root, findings);
        return;
    }
    findings.push_back("MsgType " + quoted(type) +
                       " is no passive reply: text, image, voice, video, music or news");
}

} // namespace

ReplyCheck checkPassiveReply(const std::string& body, const ReplyExpectation& expected) {
    ReplyCheck check;
    if (body.empty() || body == "success") {
        check.noReply = true;
        return check;
    }
    const auto bare = trimmed(body);
    if (bare == "success") {
        check.findings.push_back("\"success\" has white space around it; the platform wants "
                                 "exactly \"success\" or an empty body");
        return check;
    }
    if (!bare.empty() && (bare.front() == '{' || bare.front() == '[')) {
        check.findings.push_back("the reply is JSON; a passive reply must be XML (JSON belongs "
                                 "to the customer-service message API)");
        return check;
    }
    std::string error;
    const auto root = parse(body, error);
    if (!root) {
        check.findings.push_back(error.empty() ? "the reply holds no XML element" : error);
        return check;
    }
    if (root->name != "xml") {
        check.findings.push_back("the root element is <" + root->name.toStdString() +
                                 ">, expected <xml>");
    }
    checkAddressing(*root, expected, check.findings);
    checkCreateTime(*root, expected.nowSeconds, check.findings);
    checkBody(*root, check.findings);
    return check;
}

} // namespace vantrel::platform
