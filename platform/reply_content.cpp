#include "platform/reply_content.h"

#include "platform/reply_elements.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <map>

namespace vantrel::platform {

namespace {

// Appends `text`, keeping at most kMaxReadText bytes and never half a character, however
// many pieces the reader hands a text in (CDATA sections, entities).
void appendCut(std::string& to, const QString& text) {
    if (to.size() >= kMaxReadText) {
        return;
    }
    to += text.toUtf8().toStdString();
    if (to.size() <= kMaxReadText) {
        return;
    }
    std::size_t end = kMaxReadText;
    while (end > 0 && (static_cast<unsigned char>(to[end]) & 0xC0) == 0x80) {
        --end; // back off continuation bytes
    }
    to.resize(end);
}

ReplyKind kindNamed(const std::string& msgType) {
    static const std::map<std::string, ReplyKind> kinds{
        {"text", ReplyKind::Text},
        {"image", ReplyKind::Image},
        {"voice", ReplyKind::Voice},
        {"video", ReplyKind::Video},
        {"music", ReplyKind::Music},
        {"news", ReplyKind::News},
        {"transfer_customer_service", ReplyKind::TransferCustomerService},
    };
    const auto found = kinds.find(msgType);
    return found == kinds.end() ? ReplyKind::Unknown : found->second;
}

ReplyContent notXml(std::string problem) {
    ReplyContent content;
    content.kind = ReplyKind::NotXml;
    content.problem = std::move(problem);
    return content;
}

} // namespace

ReplyContent readReplyContent(std::string_view xml) {
    if (isNoReply(xml)) {
        return {};
    }
    // Every leaf's text by its path below the root: "Content", "Video/Title".
    std::map<std::string, std::string> values;
    std::vector<ReplyArticle> articles;
    QXmlStreamReader reader(
        QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
    std::vector<QString> path; // below the root
    int depth = 0;
    bool keptArticle = false; // the current item is one of those kept
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return notXml("the reply has a DOCTYPE, which the platform refuses");
        case QXmlStreamReader::StartElement:
            if (depth++ > 0) {
                path.push_back(reader.name().toString());
                if (path.size() == 2 && path[0] == u"Articles" && path[1] == u"item") {
                    keptArticle = articles.size() < kMaxReadArticles;
                    if (keptArticle) {
                        articles.emplace_back();
                    }
                }
            }
            break;
        case QXmlStreamReader::Characters:
            if (!path.empty()) {
                const QString text = reader.text().toString();
                if (path.size() == 3 && path[0] == u"Articles" && path[1] == u"item") {
                    if (!keptArticle) {
                        break;
                    }
                    auto& article = articles.back();
                    if (path[2] == u"Title") {
                        appendCut(article.title, text);
                    } else if (path[2] == u"Description") {
                        appendCut(article.description, text);
                    } else if (path[2] == u"PicUrl") {
                        appendCut(article.picUrl, text);
                    } else if (path[2] == u"Url") {
                        appendCut(article.url, text);
                    }
                } else if (path.size() <= 2) {
                    QString key = path[0];
                    if (path.size() == 2) {
                        key += u'/' + path[1];
                    }
                    appendCut(values[key.toStdString()], text);
                }
            }
            break;
        case QXmlStreamReader::EndElement:
            if (--depth > 0) {
                path.pop_back();
            }
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        return notXml("not XML: " + reader.errorString().toStdString());
    }
    const auto value = [&values](const char* key) {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    ReplyContent content;
    content.msgType = value("MsgType");
    content.kind = kindNamed(content.msgType);
    switch (content.kind) {
    case ReplyKind::Text:
        content.content = value("Content");
        break;
    case ReplyKind::Image:
        content.mediaId = value("Image/MediaId");
        break;
    case ReplyKind::Voice:
        content.mediaId = value("Voice/MediaId");
        break;
    case ReplyKind::Video:
        content.mediaId = value("Video/MediaId");
        content.title = value("Video/Title");
        content.description = value("Video/Description");
        break;
    case ReplyKind::Music:
        content.title = value("Music/Title");
        content.description = value("Music/Description");
        content.musicUrl = value("Music/MusicUrl");
        content.hqMusicUrl = value("Music/HQMusicUrl");
        content.thumbMediaId = value("Music/ThumbMediaId");
        break;
    case ReplyKind::News:
        content.articles = std::move(articles);
        break;
    default:
        break;
    }
    return content;
}

} // namespace vantrel::platform
