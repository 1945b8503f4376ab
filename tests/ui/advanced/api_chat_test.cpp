// The advanced window with the local API started from its 平台接口 panel, against a chat
// bot (chat_bot.h) that answers "success" and then calls the API. The follower's chat in
// 预览 shows what the follower would see, and the menu the server created sends its pushes
// when tapped.

#include "advanced_fixture.h"
#include "chat_bot.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#include <string>
#include <vector>

using vantrel::testing::AdvancedFixture;
using vantrel::testing::ChatBot;
using vantrel::testing::kAppId;
using vantrel::testing::kSecret;

namespace {

constexpr const char* kFollower = "oFollower0001";

// The chat's lines from the top, by object name and text.
QStringList chatLines(AdvancedWindow& w) {
    QStringList lines;
    auto* page = w.chatPreview->findChild<QScrollArea*>(QStringLiteral("chatScroll"))->widget();
    for (int i = 0; i < page->layout()->count(); ++i) {
        const QWidget* item = page->layout()->itemAt(i)->widget();
        if (item == nullptr) {
            continue;
        }
        const auto* label = qobject_cast<const QLabel*>(item);
        const auto* bubble = qobject_cast<const QTextEdit*>(item);
        const QString text = bubble ? bubble->toPlainText() : label ? label->text() : QString();
        lines << item->objectName() + (text.isEmpty() ? QString() : QStringLiteral(": ") + text);
    }
    return lines;
}

int indexStartingWith(const QStringList& lines, const QString& start) {
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(start)) {
            return i;
        }
    }
    return -1;
}

class ApiChatTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void nothingListensUntilStarted();
    void serversActiveMessagesMenuAndPicturesShowInTheChat();
    void scannedQrCodeAndEachFollowersOwnChat();
    void aFaultOnDemandKeepsTheRefusedMessageOutOfTheChat();
};

// The window with the local API started for the bot's server.
struct Running {
    explicit Running(ChatBot& bot)
        : f({.url = QString::fromStdString(bot.server.url("/wx")),
             .token = QStringLiteral("token_for_tests"),
             .follower = QString::fromLatin1(kFollower),
             .account = QStringLiteral("gh_account01")}),
          w(f.open()) {
        w.leftTabs->setCurrentWidget(w.apiPanel);
        w.apiPanel->listenEdit->setText(QStringLiteral("127.0.0.1:0"));
        w.apiPanel->appIdEdit->setText(QString::fromLatin1(kAppId));
        w.apiPanel->secretEdit->setText(QString::fromLatin1(kSecret));
        w.apiPanel->stateEdit->setText(QStringLiteral(":memory:"));
        QTest::mouseClick(w.apiPanel->startButton, Qt::LeftButton);
        bot.setApi(w.apiPanel->baseUrlEdit->text().toStdString());
        w.leftTabs->setCurrentIndex(0);
        w.resultTabs->setCurrentWidget(w.conversationPane);
    }
    // The form's follower writes `text`; true once the exchange has ended.
    bool write(const QString& follower, const QString& text) {
        w.followerEdit->setText(follower);
        vantrel::testing::fieldCell(w, QStringLiteral("Content"))->setText(text);
        QTest::mouseClick(w.sendButton, Qt::LeftButton);
        return QTest::qWaitFor([this] { return !w.busy(); }, vantrel::testing::kChatWait);
    }
    AdvancedFixture f;
    AdvancedWindow& w;
};

void ApiChatTest::nothingListensUntilStarted() {
    AdvancedFixture f;
    AdvancedWindow& w = f.open();
    w.leftTabs->setCurrentWidget(w.apiPanel);
    QVERIFY(!w.apiPanel->running());
    QVERIFY(w.apiPanel->service() == nullptr);
    QVERIFY(w.apiPanel->baseUrlEdit->text().isEmpty());
    QCOMPARE(w.apiPanel->secretEdit->echoMode(), QLineEdit::Password);
    // Tab goes through the panel as it reads, top to bottom, each control named.
    auto& panel = *w.apiPanel;
    QList<QWidget*> expected;
    expected << panel.listenEdit << panel.appIdEdit << panel.secretEdit << panel.stateEdit
             << panel.stateBrowseButton << panel.startButton << panel.baseUrlEdit << panel.faultEdit
             << panel.addFaultButton << panel.clearFaultsButton << panel.faultList
             << panel.callTable << panel.callDetail;
    QList<QWidget*> visited;
    for (QWidget* next = panel.listenEdit; visited.size() < expected.size();
         next = next->nextInFocusChain()) {
        if (next->isEnabled() && (next->focusPolicy() & Qt::TabFocus) && panel.isAncestorOf(next)) {
            QVERIFY2(!next->accessibleName().isEmpty(), qPrintable(next->objectName()));
            visited << next;
        }
    }
    QCOMPARE(visited, expected);
    // Without an AppSecret it says why and starts nothing.
    w.apiPanel->appIdEdit->setText(QString::fromLatin1(kAppId));
    QTest::mouseClick(w.apiPanel->startButton, Qt::LeftButton);
    QVERIFY(!w.apiPanel->running());
    QVERIFY(!w.apiPanel->statusLabel->text().isEmpty());
}

void ApiChatTest::serversActiveMessagesMenuAndPicturesShowInTheChat() {
    ChatBot bot;
    Running running(bot);
    AdvancedWindow& w = running.w;
    QVERIFY2(w.apiPanel->running(), qPrintable(w.apiPanel->statusLabel->text()));
    QVERIFY(w.apiPanel->baseUrlEdit->text().startsWith(QStringLiteral("http://127.0.0.1:")));

    // The follower writes; the server answers "success", then sends its answer.
    QVERIFY(running.write(QString::fromLatin1(kFollower), QStringLiteral("天气")));
    QTRY_VERIFY_WITH_TIMEOUT(
        !w.chatPreview->findChildren<QLabel*>(QStringLiteral("chatPicture")).isEmpty(),
        vantrel::testing::kChatWait);
    QStringList lines = chatLines(w);
    const auto push = lines.indexOf(QStringLiteral("followerBubble: 天气"));
    const auto answer = lines.indexOf(QStringLiteral("activeBubble: answer to 天气"));
    const int picture = indexStartingWith(lines, QStringLiteral("chatPicture"));
    QVERIFY2(push >= 0 && push < answer && answer < picture, qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.value(answer - 1).startsWith(QStringLiteral("chatTime")),
             qPrintable(lines.join(u'\n')));
    // The picture drawn is the one uploaded: red, in the upload's proportions.
    const auto* drawn = w.chatPreview->findChild<QLabel*>(QStringLiteral("chatPicture"));
    const QImage shown = drawn->pixmap().toImage();
    QCOMPARE(shown.width() * 3, shown.height() * 4);
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
    // Every call is in the panel's log.
    QTRY_VERIFY_WITH_TIMEOUT(w.apiPanel->callTable->rowCount() >= 5, vantrel::testing::kChatWait);

    // The menu it created, drawn under the chat; a tap sends the CLICK push.
    QPushButton* today = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(w.conversationPane->menuBar->isVisible(), vantrel::testing::kChatWait);
    for (auto* button : w.conversationPane->menuBar->findChildren<QPushButton*>(
             QStringLiteral("chatMenuButton"))) {
        if (button->text() == QStringLiteral("今日推荐")) {
            today = button;
        }
    }
    QVERIFY(today != nullptr);
    QCOMPARE(today->accessibleName(), QStringLiteral("今日推荐"));
    QTest::mouseClick(today, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(bot.eventKeys(), std::vector<std::string>{"CLICK V1001_TODAY"},
                              vantrel::testing::kChatWait);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), vantrel::testing::kChatWait);

    // Its image reply shows the uploaded picture too, after the tap, in order.
    QTRY_COMPARE_WITH_TIMEOUT(
        w.chatPreview->findChildren<QLabel*>(QStringLiteral("chatPicture")).size(), 2,
        vantrel::testing::kChatWait);
    lines = chatLines(w);
    const auto tap =
        lines.indexOf(QStringLiteral("followerBubble: [点击菜单拉取消息] V1001_TODAY"));
    QVERIFY2(tap > lines.indexOf(QStringLiteral("activeBubble: answer to 天气")) &&
                 indexStartingWith(lines.mid(tap), QStringLiteral("chatPicture")) == 1,
             qPrintable(lines.join(u'\n')));
}

void ApiChatTest::scannedQrCodeAndEachFollowersOwnChat() {
    ChatBot bot;
    Running running(bot);
    AdvancedWindow& w = running.w;
    auto& pane = *w.conversationPane;
    QVERIFY(running.write(QStringLiteral("oFirst"), QStringLiteral("qr")));
    QTRY_COMPARE_WITH_TIMEOUT(pane.qrCodeBox->count(), 1, vantrel::testing::kChatWait);
    QCOMPARE(pane.qrCodeBox->currentText(), QStringLiteral("scene 42"));
    QVERIFY(running.write(QStringLiteral("oSecond"), QStringLiteral("你好")));
    QTRY_COMPARE_WITH_TIMEOUT(pane.followerBox->count(), 2, vantrel::testing::kChatWait);
    // The shown exchange's follower, and only their lines.
    QCOMPARE(pane.followerBox->currentText(), QStringLiteral("oSecond"));
    QVERIFY2(chatLines(w).contains(QStringLiteral("followerBubble: 你好")) &&
                 !chatLines(w).contains(QStringLiteral("followerBubble: qr")),
             qPrintable(chatLines(w).join(u'\n')));

    // Switch to the first follower, who scans the code: a follower already, so SCAN.
    pane.followerBox->setCurrentText(QStringLiteral("oFirst"));
    QVERIFY(!chatLines(w).contains(QStringLiteral("followerBubble: 你好")));
    QTest::mouseClick(pane.scanButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(bot.eventKeys(), std::vector<std::string>{"SCAN 42"},
                              vantrel::testing::kChatWait);
    QTRY_VERIFY_WITH_TIMEOUT(
        chatLines(w).contains(QStringLiteral("followerBubble: [已关注用户扫描带参数二维码] 42")),
        vantrel::testing::kChatWait);
    QVERIFY(
        chatLines(w).indexOf(QStringLiteral("followerBubble: qr")) <
        chatLines(w).indexOf(QStringLiteral("followerBubble: [已关注用户扫描带参数二维码] 42")));
}

void ApiChatTest::aFaultOnDemandKeepsTheRefusedMessageOutOfTheChat() {
    ChatBot bot;
    Running running(bot);
    AdvancedWindow& w = running.w;
    auto& panel = *w.apiPanel;
    w.leftTabs->setCurrentWidget(&panel);
    panel.faultEdit->setText(QStringLiteral("/cgi-bin/message/custom/send:quota:next=1"));
    QTest::mouseClick(panel.addFaultButton, Qt::LeftButton);
    QCOMPARE(panel.faultList->count(), 1);
    w.leftTabs->setCurrentIndex(0);

    QVERIFY(running.write(QString::fromLatin1(kFollower), QStringLiteral("天气")));
    // The answer met the quota; the picture after it went through.
    QTRY_VERIFY_WITH_TIMEOUT(
        !w.chatPreview->findChildren<QLabel*>(QStringLiteral("chatPicture")).isEmpty(),
        vantrel::testing::kChatWait);
    QVERIFY2(indexStartingWith(chatLines(w), QStringLiteral("activeBubble")) < 0,
             qPrintable(chatLines(w).join(u'\n')));
    QStringList refused;
    for (int row = 0; row < panel.callTable->rowCount(); ++row) {
        if (panel.callTable->item(row, 3)->text() != QStringLiteral("0")) {
            refused << panel.callTable->item(row, 2)->text() + u' ' +
                           panel.callTable->item(row, 3)->text();
        }
    }
    QCOMPARE(refused, QStringList{QStringLiteral("/cgi-bin/message/custom/send 45009")});
}

} // namespace

QTEST_MAIN(ApiChatTest)
#include "api_chat_test.moc"
