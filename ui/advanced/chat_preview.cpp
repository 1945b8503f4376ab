#include "ui/advanced/chat_preview.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui {

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* plainLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText); // the server's text is never markup here
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

constexpr int kCardWidth = 300;
constexpr int kPictureHeight = 140;

} // namespace

ChatPreview::ChatPreview(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("chatScroll"));
    scroll->setWidgetResizable(true);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("chatPage"));
    page->setStyleSheet(QStringLiteral("#chatPage { background: #ededed; }"));
    items_ = new QVBoxLayout(page);
    items_->setAlignment(Qt::AlignTop);
    scroll->setWidget(page);
    outer->addWidget(scroll);
}

void ChatPreview::clear() {
    while (QLayoutItem* item = items_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void ChatPreview::addNote(const QString& text) {
    auto* note = plainLabel(text, "chatNote", items_->parentWidget());
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color: #888888;"));
    items_->addWidget(note);
}

void ChatPreview::addBubble(const QString& text) {
    auto* bubble = plainLabel(text, "chatBubble", items_->parentWidget());
    bubble->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bubble->setMaximumWidth(kCardWidth);
    bubble->setStyleSheet(QStringLiteral(
        "background: #ffffff; border: 1px solid #dddddd; border-radius: 6px; padding: 8px;"));
    items_->addWidget(bubble, 0, Qt::AlignLeft);
}

void ChatPreview::addCard(const QString& kind, const QString& title, const QString& description,
                          const std::optional<QImage>* picture) {
    auto* card = new QFrame(items_->parentWidget());
    card->setObjectName(QStringLiteral("chatCard"));
    card->setFixedWidth(kCardWidth);
    card->setStyleSheet(QStringLiteral("#chatCard { background: #ffffff; border: 1px solid "
                                       "#dddddd; border-radius: 6px; }"));
    auto* layout = new QVBoxLayout(card);
    if (!kind.isEmpty()) {
        auto* label = plainLabel(kind, "cardKind", card);
        label->setStyleSheet(QStringLiteral("color: #576b95;"));
        layout->addWidget(label);
    }
    auto* titleLabel = plainLabel(title, "cardTitle", card);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    layout->addWidget(titleLabel);
    if (picture != nullptr) {
        auto* pictureLabel = new QLabel(card);
        pictureLabel->setObjectName(QStringLiteral("cardPicture"));
        pictureLabel->setFixedHeight(kPictureHeight);
        pictureLabel->setAlignment(Qt::AlignCenter);
        if (*picture) {
            pictureLabel->setPixmap(QPixmap::fromImage(**picture).scaled(
                kCardWidth - 20, kPictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        } else {
            pictureLabel->setText(QStringLiteral("（图片未能加载）"));
            pictureLabel->setStyleSheet(QStringLiteral("background: #f2f2f2; color: #999999;"));
        }
        layout->addWidget(pictureLabel);
    }
    if (!description.isEmpty()) {
        auto* descriptionLabel = plainLabel(description, "cardDescription", card);
        descriptionLabel->setStyleSheet(QStringLiteral("color: #888888;"));
        layout->addWidget(descriptionLabel);
    }
    items_->addWidget(card, 0, Qt::AlignLeft);
}

void ChatPreview::showReply(const platform::ReplyContent& content,
                            const std::vector<std::optional<QImage>>& pictures) {
    using platform::ReplyKind;
    clear();
    switch (content.kind) {
    case ReplyKind::Nothing:
        addNote(QStringLiteral("没有被动回复：粉丝什么也看不到"));
        break;
    case ReplyKind::Text:
        addBubble(fromUtf8(content.content));
        break;
    case ReplyKind::Image:
        addCard(QStringLiteral("[图片]"), QStringLiteral("MediaId: ") + fromUtf8(content.mediaId),
                {}, nullptr);
        break;
    case ReplyKind::Voice:
        addCard(QStringLiteral("[语音]"), QStringLiteral("MediaId: ") + fromUtf8(content.mediaId),
                {}, nullptr);
        break;
    case ReplyKind::Video:
        addCard(QStringLiteral("[视频]"), fromUtf8(content.title),
                fromUtf8(content.description) + QStringLiteral("\nMediaId: ") +
                    fromUtf8(content.mediaId),
                nullptr);
        break;
    case ReplyKind::Music:
        addCard(QStringLiteral("[音乐]"), fromUtf8(content.title),
                fromUtf8(content.description) + QStringLiteral("\n") + fromUtf8(content.musicUrl),
                nullptr);
        break;
    case ReplyKind::News:
        if (content.articles.empty()) {
            addNote(QStringLiteral("图文消息没有文章"));
        }
        for (std::size_t i = 0; i < content.articles.size(); ++i) {
            const auto& article = content.articles[i];
            static const std::optional<QImage> kNone;
            addCard({}, fromUtf8(article.title), fromUtf8(article.description),
                    i < pictures.size() ? &pictures[i] : &kNone);
        }
        break;
    case ReplyKind::TransferCustomerService:
        addNote(QStringLiteral("消息已转入客服系统"));
        break;
    case ReplyKind::Unknown:
        addNote(QStringLiteral("平台不认识的回复类型：") + fromUtf8(content.msgType));
        break;
    case ReplyKind::NotXml:
        addNote(QStringLiteral("回复无法解析：") + fromUtf8(content.problem));
        break;
    }
}

} // namespace vantrel::ui
