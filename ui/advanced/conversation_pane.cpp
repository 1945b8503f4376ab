#include "ui/advanced/conversation_pane.h"

#include "platform/reply_content.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <chrono>

namespace vantrel::ui {

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "Customer-service message, 1.2 s after the push" (or "80 ms").
QString timeNote(const ChatLine& line) {
    const QString kind =
        line.kind == ChatLine::Kind::Template
            ? QCoreApplication::translate("ConversationPane", "Template message")
            : QCoreApplication::translate("ConversationPane", "Customer-service message");
    if (!line.afterPushMs) {
        return kind;
    }
    if (*line.afterPushMs < 1000) {
        return QCoreApplication::translate("ConversationPane", "%1, %2 ms after the push")
            .arg(kind)
            .arg(*line.afterPushMs);
    }
    return QCoreApplication::translate("ConversationPane", "%1, %2 s after the push")
        .arg(kind)
        .arg(static_cast<double>(*line.afterPushMs) / 1000.0, 0, 'f', 1);
}

} // namespace

ConversationPane::ConversationPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("conversationPane"));
    auto* top = new QHBoxLayout;
    auto* followerLabel = new QLabel(QCoreApplication::translate("ConversationPane", "Follower"));
    followerBox = new QComboBox;
    followerBox->setObjectName(QStringLiteral("chatFollowerBox"));
    followerBox->setAccessibleName(followerLabel->text());
    followerBox->setToolTip(
        QCoreApplication::translate("ConversationPane", "Whose chat: one for each FromUserName"));
    followerBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    followerLabel->setBuddy(followerBox);
    auto* qrLabel = new QLabel(QCoreApplication::translate("ConversationPane", "QR code"));
    qrCodeBox = new QComboBox;
    qrCodeBox->setObjectName(QStringLiteral("qrCodeBox"));
    qrCodeBox->setAccessibleName(qrLabel->text());
    qrCodeBox->setToolTip(
        QCoreApplication::translate("ConversationPane", "The QR codes your server created"));
    qrLabel->setBuddy(qrCodeBox);
    scanButton = new QPushButton(QCoreApplication::translate("ConversationPane", "Scan"));
    scanButton->setObjectName(QStringLiteral("scanQrButton"));
    scanButton->setAccessibleName(scanButton->text());
    scanButton->setToolTip(QCoreApplication::translate(
        "ConversationPane", "The follower scans it: the platform pushes SCAN (or subscribe)"));
    scanButton->setEnabled(false);
    top->addWidget(followerLabel);
    top->addWidget(followerBox, 1);
    top->addSpacing(12);
    top->addWidget(qrLabel);
    top->addWidget(qrCodeBox, 1);
    top->addWidget(scanButton);

    preview = new ChatPreview;
    preview->setObjectName(QStringLiteral("chatPreview"));
    preview->setAccessibleName(QStringLiteral("预览"));
    preview->setMediaPictures([this](const std::string& id) { return picture(id); });

    menuBar = new QWidget;
    menuBar->setObjectName(QStringLiteral("chatMenuBar"));
    menuBar->setStyleSheet(QStringLiteral("#chatMenuBar { background: #f7f7f7; border-top: 1px "
                                          "solid #d9d9d9; }"));
    menuButtons_ = new QHBoxLayout(menuBar);
    menuButtons_->setContentsMargins(4, 2, 4, 2);
    menuBar->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(preview, 1);
    layout->addWidget(menuBar);

    connect(followerBox, &QComboBox::currentIndexChanged, this, &ConversationPane::redraw);
    connect(scanButton, &QPushButton::clicked, this, [this] {
        emit scanRequested(qrCodeBox->currentData().toString(), QString::fromStdString(follower()));
    });
}

std::string ConversationPane::follower() const {
    return followerBox->currentText().toStdString();
}

void ConversationPane::noteFollowers() {
    const QSignalBlocker quiet(followerBox);
    const bool none = followerBox->count() == 0;
    for (const auto& openid : conversation_.followers()) {
        if (followerBox->findText(fromUtf8(openid)) < 0) {
            followerBox->addItem(fromUtf8(openid));
        }
    }
    if (none && followerBox->count() > 0) {
        followerBox->setCurrentIndex(0);
    }
}

void ConversationPane::addExchange(std::uint64_t exchange, const ExchangeRecord& record) {
    const auto started =
        std::chrono::duration_cast<std::chrono::milliseconds>(record.started.time_since_epoch())
            .count();
    conversation_.addPush(exchange, started, record.order.composed, record.content);
    noteFollowers();
}

void ConversationPane::addCall(const platform::api::CallRecord& call) {
    if (call.errcode == 0 && call.status == 200 &&
        (call.path == "/cgi-bin/menu/create" || call.path == "/cgi-bin/menu/delete")) {
        setMenu(call.path == "/cgi-bin/menu/create" ? call.request : std::string{});
    }
    if (!conversation_.addCall(call)) {
        return;
    }
    {
        const QSignalBlocker quiet(qrCodeBox);
        qrCodeBox->clear();
        for (const auto& code : conversation_.qrCodes()) {
            qrCodeBox->addItem(QCoreApplication::translate("ConversationPane", "scene %1")
                                   .arg(fromUtf8(code.scene)),
                               fromUtf8(code.ticket));
        }
        qrCodeBox->setCurrentIndex(qrCodeBox->count() - 1); // the newest
    }
    scanButton->setEnabled(qrCodeBox->count() > 0);
    noteFollowers();
    redraw();
}

void ConversationPane::noteScan(const std::string& openid, std::int64_t atMs) {
    conversation_.noteScan(openid, atMs);
}

void ConversationPane::setMenu(const std::string& json) {
    menu_ = platform::api::readMenu(json);
    drawMenu();
}

void ConversationPane::drawMenu() {
    while (QLayoutItem* item = menuButtons_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    menuBar->setVisible(!menu_.empty());
    if (menu_.empty()) {
        return;
    }
    auto* keyboard = new QLabel(QStringLiteral("⌨"), menuBar);
    keyboard->setObjectName(QStringLiteral("chatKeyboard"));
    keyboard->setAccessibleName(QCoreApplication::translate("ConversationPane", "Keyboard"));
    menuButtons_->addWidget(keyboard);
    const auto tap = [this](const platform::api::MenuButton& button) {
        if (const auto push = platform::api::menuTap(button)) {
            emit menuTapped(*push, QString::fromStdString(follower()));
        }
    };
    for (const auto& button : menu_) {
        auto* widget = new QPushButton(fromUtf8(button.name), menuBar);
        widget->setObjectName(QStringLiteral("chatMenuButton"));
        widget->setAccessibleName(widget->text());
        widget->setFlat(true);
        if (!button.subButtons.empty()) {
            // The phone opens the list above the button.
            auto* list = new QMenu(widget);
            list->setObjectName(QStringLiteral("chatSubMenu"));
            for (const auto& sub : button.subButtons) {
                auto* action = list->addAction(fromUtf8(sub.name));
                action->setEnabled(platform::api::menuTap(sub).has_value());
                connect(action, &QAction::triggered, this, [tap, sub] { tap(sub); });
            }
            connect(widget, &QPushButton::clicked, this, [widget, list] {
                list->popup(widget->mapToGlobal(QPoint(0, -list->sizeHint().height())));
            });
        } else {
            widget->setEnabled(platform::api::menuTap(button).has_value());
            connect(widget, &QPushButton::clicked, this, [tap, button] { tap(button); });
        }
        menuButtons_->addWidget(widget, 1);
    }
}

void ConversationPane::setMediaSource(
    std::function<std::optional<std::string>(const std::string&)> bytes) {
    mediaBytes_ = std::move(bytes);
}

QImage ConversationPane::picture(const std::string& mediaId) {
    if (mediaId.empty()) {
        return {};
    }
    if (const auto known = pictures_.find(mediaId); known != pictures_.end()) {
        return known->second;
    }
    const auto bytes = mediaBytes_ ? mediaBytes_(mediaId) : std::nullopt;
    if (!bytes) {
        return {};
    }
    QImage image = QImage::fromData(QByteArray::fromStdString(*bytes));
    if (pictures_.size() >= kPictureCacheLength) {
        pictures_.clear(); // read again from the state when drawn again
    }
    pictures_[mediaId] = image; // a null one too: not a picture Qt reads
    return image;
}

void ConversationPane::clear() {
    conversation_.clear();
    pictures_.clear();
    shownExchange_ = 0;
    shownPictures_.clear();
    {
        const QSignalBlocker quiet(followerBox);
        followerBox->clear();
        qrCodeBox->clear();
    }
    scanButton->setEnabled(false);
    preview->clear();
}

void ConversationPane::showExchange(std::uint64_t exchange, const std::string& openid,
                                    const std::vector<CardPicture>& pictures) {
    shownExchange_ = exchange;
    shownPictures_ = pictures;
    {
        const QSignalBlocker quiet(followerBox);
        followerBox->setCurrentIndex(followerBox->findText(fromUtf8(openid)));
    }
    redraw();
}

void ConversationPane::setPicture(std::size_t index, const CardPicture& picture) {
    if (index < shownPictures_.size()) {
        shownPictures_[index] = picture;
    }
    preview->setPicture(index, picture);
}

void ConversationPane::redraw() {
    preview->clear();
    for (const auto& line : conversation_.chat(follower())) {
        switch (line.kind) {
        case ChatLine::Kind::Push:
            preview->addFollowerLine(fromUtf8(line.summary));
            if (line.exchange == shownExchange_) {
                preview->addReply(line.reply, shownPictures_, true);
            } else {
                preview->addReply(line.reply, {}, false);
            }
            break;
        case ChatLine::Kind::Scan:
            preview->addFollowerLine(fromUtf8(line.summary));
            break;
        case ChatLine::Kind::Custom:
        case ChatLine::Kind::Template: {
            preview->addTimeNote(timeNote(line));
            if (line.msgType == "text" || (line.msgType == "msgmenu" && !line.text.empty())) {
                preview->addActiveText(fromUtf8(line.text));
            } else if (const QImage image =
                           line.msgType == "image" ? picture(line.mediaId) : QImage();
                       !image.isNull()) {
                preview->addPicture(image, fromUtf8(line.mediaId));
            } else if (line.kind == ChatLine::Kind::Template) {
                preview->addActiveCard(
                    QCoreApplication::translate("ConversationPane", "[Template message]"),
                    fromUtf8(line.title), fromUtf8(line.text));
            } else {
                const QString id = line.mediaId.empty()
                                       ? QString()
                                       : QStringLiteral("MediaId: ") + fromUtf8(line.mediaId);
                preview->addActiveCard(
                    QStringLiteral("[") + fromUtf8(line.msgType) + QStringLiteral("]"),
                    line.title.empty() ? id : fromUtf8(line.title), fromUtf8(line.description));
            }
            break;
        }
        }
    }
}

} // namespace vantrel::ui
