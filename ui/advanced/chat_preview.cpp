#include "ui/advanced/chat_preview.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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

void drawPicture(QLabel& label, const CardPicture& picture) {
    using State = CardPicture::State;
    label.setPixmap({});
    label.setStyleSheet(QStringLiteral("background: #f2f2f2; color: #999999;"));
    switch (picture.state) {
    case State::None:
        label.hide();
        return;
    case State::Shown:
        label.setStyleSheet({});
        label.setPixmap(QPixmap::fromImage(picture.image)
                            .scaled(kCardWidth - 20, kPictureHeight, Qt::KeepAspectRatio,
                                    Qt::SmoothTransformation));
        break;
    case State::Waiting:
        label.setText(QStringLiteral("（图片加载中……）"));
        break;
    case State::Blocked:
        label.setText(QStringLiteral("（图片来自 %1，点“加载图片”后显示）").arg(picture.note));
        break;
    case State::Failed:
        label.setText(QStringLiteral("（图片未能加载：%1）").arg(picture.note));
        break;
    }
    label.setToolTip(picture.state == State::Failed ? picture.note : QString());
    label.show();
}

} // namespace

ChatPreview::ChatPreview(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    loadButton_ = new QPushButton(QStringLiteral("加载图片(&L)"), this);
    loadButton_->setObjectName(QStringLiteral("loadPicturesButton"));
    loadButton_->setToolTip(
        QStringLiteral("显示来自服务器以外主机的图片；本次运行中同一主机不再询问"));
    loadButton_->hide();
    connect(loadButton_, &QPushButton::clicked, this, &ChatPreview::loadPicturesRequested);
    outer->addWidget(loadButton_, 0, Qt::AlignLeft);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("chatScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->installEventFilter(this);
    // As a phone's chat: the newest line in sight whenever the chat grows.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, scroll_,
            [bar = scroll_->verticalScrollBar()](int, int end) { bar->setValue(end); });
    auto* page = new QWidget(scroll_);
    page->setObjectName(QStringLiteral("chatPage"));
    page->setStyleSheet(QStringLiteral("#chatPage { background: #ededed; }"));
    items_ = new QVBoxLayout(page);
    items_->setAlignment(Qt::AlignTop);
    scroll_->setWidget(page);
    outer->addWidget(scroll_);
}

void ChatPreview::clear() {
    while (QLayoutItem* item = items_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    bubbles_.clear();
    pictureLabels_.clear();
    loadButton_->hide();
}

bool ChatPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        fitBubbles();
    }
    return QWidget::eventFilter(watched, event);
}

void ChatPreview::showNote(const QString& text) {
    clear();
    addNote(text);
}

void ChatPreview::addNote(const QString& text) {
    auto* note = plainLabel(text, "chatNote", items_->parentWidget());
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color: #888888;"));
    items_->addWidget(note);
}

void ChatPreview::addBubble(const QString& text, const char* name, bool follower) {
    // A document rather than a label: it breaks lines anywhere when a word is longer than
    // the bubble, and its size is worked out here from the very layout it paints.
    auto* bubble = new QTextEdit(items_->parentWidget());
    bubble->setObjectName(QString::fromLatin1(name));
    bubble->setReadOnly(true);
    bubble->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    bubble->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    bubble->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bubble->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The follower's own on the right in the phone's green, the account's on the left.
    bubble->setStyleSheet(QStringLiteral("QTextEdit#%1 { background: %2; border: 1px solid "
                                         "#dddddd; border-radius: 6px; }")
                              .arg(bubble->objectName(), follower ? QStringLiteral("#95ec69")
                                                                  : QStringLiteral("#ffffff")));
    bubble->document()->setDocumentMargin(8);
    bubble->setPlainText(text);
    bubble->setAccessibleName(
        follower ? QCoreApplication::translate("ChatPreview", "The follower's message")
                 : QStringLiteral("回复的文字"));
    items_->addWidget(bubble, 0, follower ? Qt::AlignRight : Qt::AlignLeft);
    bubbles_.push_back(bubble);
    fitBubble(*bubble);
}

void ChatPreview::fitBubbles() {
    for (QTextEdit* bubble : bubbles_) {
        fitBubble(*bubble);
    }
}

void ChatPreview::fitBubble(QTextEdit& bubble) {
    bubble.ensurePolished(); // the style sheet's border decides the frame
    const int frame = 2 * bubble.frameWidth();
    const QMargins margins = items_->contentsMargins();
    const int room = std::max(40, scroll_->viewport()->width() - margins.left() - margins.right());
    QTextDocument* document = bubble.document();
    document->setTextWidth(-1);
    const int natural = static_cast<int>(std::ceil(document->idealWidth()));
    const int width = std::min({natural + frame, kCardWidth, room});
    document->setTextWidth(width - frame);
    const int height = static_cast<int>(std::ceil(document->size().height())) + frame;
    bubble.setFixedSize(width, height);
}

void ChatPreview::addCard(const QString& kind, const QString& title, const QString& description,
                          const char* name) {
    auto* card = new QFrame(items_->parentWidget());
    card->setObjectName(QString::fromLatin1(name));
    card->setFixedWidth(kCardWidth);
    card->setStyleSheet(QStringLiteral("#%1 { background: #ffffff; border: 1px solid "
                                       "#dddddd; border-radius: 6px; }")
                            .arg(card->objectName()));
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
    if (kind.isEmpty()) { // an article: room for its picture
        auto* pictureLabel = new QLabel(card);
        pictureLabel->setObjectName(QStringLiteral("cardPicture"));
        pictureLabel->setFixedHeight(kPictureHeight);
        pictureLabel->setAlignment(Qt::AlignCenter);
        pictureLabel->setWordWrap(true);
        pictureLabel->hide();
        layout->addWidget(pictureLabel);
        pictureLabels_.push_back(pictureLabel);
    }
    if (!description.isEmpty()) {
        auto* descriptionLabel = plainLabel(description, "cardDescription", card);
        descriptionLabel->setStyleSheet(QStringLiteral("color: #888888;"));
        layout->addWidget(descriptionLabel);
    }
    items_->addWidget(card, 0, Qt::AlignLeft);
}

void ChatPreview::setPicture(std::size_t index, const CardPicture& picture) {
    if (index >= pictureLabels_.size()) {
        return;
    }
    drawPicture(*pictureLabels_[index], picture);
}

void ChatPreview::showReply(const platform::ReplyContent& content,
                            const std::vector<CardPicture>& pictures) {
    clear();
    addReply(content, pictures, true);
}

void ChatPreview::setMediaPictures(std::function<QImage(const std::string&)> pictures) {
    mediaPictures_ = std::move(pictures);
}

void ChatPreview::addReply(const platform::ReplyContent& content,
                           const std::vector<CardPicture>& pictures, bool shown) {
    using platform::ReplyKind;
    const char* card = shown ? "chatCard" : "replyCard";
    switch (content.kind) {
    case ReplyKind::Nothing:
        if (shown) {
            addNote(QStringLiteral("没有被动回复：粉丝什么也看不到"));
        }
        break;
    case ReplyKind::Text:
        if (shown) {
            addBubble(fromUtf8(content.content), "chatBubble", false);
        } else {
            addBubble(fromUtf8(content.content), "replyBubble", false);
        }
        break;
    case ReplyKind::Image:
        if (const QImage picture = mediaPictures_ ? mediaPictures_(content.mediaId) : QImage();
            !picture.isNull()) {
            addPicture(picture, fromUtf8(content.mediaId));
        } else {
            addCard(QStringLiteral("[图片]"),
                    QStringLiteral("MediaId: ") + fromUtf8(content.mediaId), {}, card);
        }
        break;
    case ReplyKind::Voice:
        addCard(QStringLiteral("[语音]"), QStringLiteral("MediaId: ") + fromUtf8(content.mediaId),
                {}, card);
        break;
    case ReplyKind::Video:
        addCard(QStringLiteral("[视频]"), fromUtf8(content.title),
                fromUtf8(content.description) + QStringLiteral("\nMediaId: ") +
                    fromUtf8(content.mediaId),
                card);
        break;
    case ReplyKind::Music:
        addCard(QStringLiteral("[音乐]"), fromUtf8(content.title),
                fromUtf8(content.description) + QStringLiteral("\n") + fromUtf8(content.musicUrl),
                card);
        break;
    case ReplyKind::News:
        if (content.articles.empty() && shown) {
            addNote(QStringLiteral("图文消息没有文章"));
        }
        for (std::size_t i = 0; i < content.articles.size(); ++i) {
            const auto& article = content.articles[i];
            if (shown) {
                addCard({}, fromUtf8(article.title), fromUtf8(article.description));
                setPicture(i, i < pictures.size() ? pictures[i] : CardPicture{});
            } else {
                addCard(QCoreApplication::translate("ChatPreview", "[News]"),
                        fromUtf8(article.title), fromUtf8(article.description), card);
            }
        }
        if (shown) {
            loadButton_->setVisible(
                std::any_of(pictures.begin(), pictures.end(),
                            [](const auto& p) { return p.state == CardPicture::State::Blocked; }));
        }
        break;
    case ReplyKind::TransferCustomerService:
        addNote(QStringLiteral("消息已转入客服系统"));
        break;
    case ReplyKind::Unknown:
        if (shown) {
            addNote(content.msgType.empty()
                        ? QStringLiteral("回复没有 MsgType，粉丝看不到内容")
                        : QStringLiteral("平台不认识的回复类型：") + fromUtf8(content.msgType));
        }
        break;
    case ReplyKind::NotXml:
        if (shown) {
            addNote(QStringLiteral("回复无法解析：") + fromUtf8(content.problem));
        }
        break;
    }
}

void ChatPreview::addFollowerLine(const QString& text) {
    addBubble(text, "followerBubble", true);
}

void ChatPreview::addTimeNote(const QString& text) {
    auto* note = plainLabel(text, "chatTime", items_->parentWidget());
    note->setWordWrap(false); // one short line
    note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color: #aaaaaa;"));
    items_->addWidget(note);
}

void ChatPreview::addActiveText(const QString& text) {
    addBubble(text, "activeBubble", false);
}

void ChatPreview::addActiveCard(const QString& kind, const QString& title,
                                const QString& description) {
    addCard(kind, title, description, "activeCard");
}

void ChatPreview::addPicture(const QImage& image, const QString& mediaId) {
    constexpr int kPictureSide = 200;
    auto* label = new QLabel(items_->parentWidget());
    label->setObjectName(QStringLiteral("chatPicture"));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setPixmap(QPixmap::fromImage(image).scaled(
        kPictureSide, kPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label->setToolTip(QStringLiteral("MediaId: ") + mediaId);
    label->setAccessibleName(QCoreApplication::translate("ChatPreview", "Picture"));
    items_->addWidget(label, 0, Qt::AlignLeft);
}

} // namespace vantrel::ui
