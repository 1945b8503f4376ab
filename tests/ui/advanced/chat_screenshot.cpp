// Draws the advanced window as a conversation leaves it, for the README: the local API
// started from 平台接口 with its call log, and 预览 showing a follower's question, the chat
// bot's answer sent later through the API, the picture it uploaded, the menu it created
// and a tap on it with its image reply. Not a test: scripts/screenshot runs it under Xvfb.
//   chat_screenshot OUTPUT.png

#include "advanced_fixture.h"
#include "chat_bot.h"
#include "widget_part.h"

#include "translations/catalogue.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <cstdio>

using vantrel::testing::part;

namespace {

// The bot's upload: a small weather card.
std::string weatherPicture() {
    QImage picture(320, 180, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 180);
    sky.setColorAt(0, QColor(0x4a, 0x90, 0xe2));
    sky.setColorAt(1, QColor(0xa8, 0xd8, 0xff));
    painter.fillRect(picture.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xff, 0xd2, 0x3f));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(80, 90), 45, 45);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(40);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(140, 40, 170, 100), Qt::AlignCenter, QStringLiteral("晴 26°C"));
    painter.end();
    return vantrel::testing::pngBytes(picture);
}

bool wait(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, vantrel::testing::kChatWait);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: chat_screenshot OUTPUT.png\n");
        return 2;
    }
    vantrel::installChineseForWindows(application);
    vantrel::testing::ChatBot bot(weatherPicture());
    vantrel::testing::AdvancedFixture f({.url = QString::fromStdString(bot.server.url("/wx")),
                                         .token = QStringLiteral("weixin"),
                                         .follower = QStringLiteral("oUser_openid_0001"),
                                         .account = QStringLiteral("gh_account0001")});
    AdvancedWindow& w = f.open();
    // Room for the whole chat: the request pane kept small, the history too.
    w.resize(1100, 900);
    w.findChild<QSplitter*>(QStringLiteral("requestResultSplitter"))->setSizes({110, 700});
    w.findChild<QSplitter*>(QStringLiteral("historySplitter"))->setSizes({800, 60});
    auto& api = *part<vantrel::ui::ApiPanel>(w, "apiPanel");
    part<QTabWidget>(w, "leftTabs")->setCurrentWidget(&api);
    part<QLineEdit>(api, "apiListenEdit")->setText(QStringLiteral("127.0.0.1:0"));
    part<QLineEdit>(api, "apiAppIdEdit")->setText(QString::fromLatin1(vantrel::testing::kAppId));
    part<QLineEdit>(api, "apiSecretEdit")->setText(QString::fromLatin1(vantrel::testing::kSecret));
    part<QLineEdit>(api, "apiStateEdit")->setText(QStringLiteral(":memory:"));
    if (!api.start().isEmpty()) {
        std::fprintf(stderr, "chat_screenshot: %s\n",
                     qPrintable(part<QLabel>(api, "apiStatusLabel")->text()));
        return 1;
    }
    bot.setApi(part<QLineEdit>(api, "apiBaseUrlEdit")->text().toStdString());
    part<QTabWidget>(w, "resultTabs")
        ->setCurrentWidget(part<vantrel::ui::ConversationPane>(w, "conversationPane"));

    part<QTabWidget>(w, "leftTabs")->setCurrentIndex(0);
    vantrel::testing::fieldCell(w, QStringLiteral("Content"))
        ->setText(QStringLiteral("今天天气怎么样？"));
    part<QPushButton>(w, "sendButton")->click();
    QPushButton* menu = nullptr;
    const bool answered = wait([&] {
        const auto buttons = part<QWidget>(w, "chatMenuBar")
                                 ->findChildren<QPushButton*>(QStringLiteral("chatMenuButton"));
        menu = buttons.isEmpty() ? nullptr : buttons.first();
        return !w.busy() && menu != nullptr &&
               part<vantrel::ui::ChatPreview>(w, "chatPreview")
                       ->findChildren<QWidget*>(QStringLiteral("chatPicture"))
                       .size() == 1;
    });
    if (!answered) {
        std::fprintf(stderr, "chat_screenshot: the bot's answer never came\n");
        return 1;
    }
    menu->click();
    if (!wait([&] {
            return !w.busy() && part<vantrel::ui::ChatPreview>(w, "chatPreview")
                                        ->findChildren<QWidget*>(QStringLiteral("chatPicture"))
                                        .size() == 2;
        })) {
        std::fprintf(stderr, "chat_screenshot: the menu's reply never came\n");
        return 1;
    }
    // The API's side on the left: its log, the custom message's request selected.
    part<QTabWidget>(w, "leftTabs")->setCurrentWidget(&api);
    for (int row = 0; row < part<QTableWidget>(api, "apiCallTable")->rowCount(); ++row) {
        if (part<QTableWidget>(api, "apiCallTable")
                ->item(row, 2)
                ->text()
                .endsWith(QStringLiteral("custom/send"))) {
            part<QTableWidget>(api, "apiCallTable")->setCurrentCell(row, 0);
            break;
        }
    }
    part<QLabel>(w, "statusLabel")->clear(); // what the window said last is no part of the picture
    QTest::qWait(300);                       // the last paint
    if (!w.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "chat_screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
