// The advanced window with the local API started from its 平台接口 panel, against a chat
// bot (chat_bot.h) that answers "success" and then calls the API. The follower's chat in
// 预览 shows what the follower would see, and the menu the server created sends its pushes
// when tapped.

#include "advanced_fixture.h"
#include "chat_bot.h"
#include "widget_part.h"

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

using vantrel::testing::part;

namespace {

constexpr const char* kFollower = "oFollower0001";

// The chat's lines from the top, by object name and text.
QStringList chatLines(AdvancedWindow& w) {
    QStringList lines;
    auto* page = part<vantrel::ui::ChatPreview>(w, "chatPreview")
                     ->findChild<QScrollArea*>(QStringLiteral("chatScroll"))
                     ->widget();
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
        part<QTabWidget>(w, "leftTabs")
            ->setCurrentWidget(part<vantrel::ui::ApiPanel>(w, "apiPanel"));
        part<QLineEdit>(w, "apiListenEdit")->setText(QStringLiteral("127.0.0.1:0"));
        part<QLineEdit>(w, "apiAppIdEdit")->setText(QString::fromLatin1(kAppId));
        part<QLineEdit>(w, "apiSecretEdit")->setText(QString::fromLatin1(kSecret));
        part<QLineEdit>(w, "apiStateEdit")->setText(QStringLiteral(":memory:"));
        QTest::mouseClick(part<QPushButton>(w, "apiStartButton"), Qt::LeftButton);
        bot.setApi(part<QLineEdit>(w, "apiBaseUrlEdit")->text().toStdString());
        part<QTabWidget>(w, "leftTabs")->setCurrentIndex(0);
        part<QTabWidget>(w, "resultTabs")
            ->setCurrentWidget(part<vantrel::ui::ConversationPane>(w, "conversationPane"));
    }
    // The form's follower writes `text`; true once the exchange has ended.
    bool write(const QString& follower, const QString& text) {
        part<QLineEdit>(w, "followerEdit")->setText(follower);
        vantrel::testing::fieldCell(w, QStringLiteral("Content"))->setText(text);
        QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);
        return QTest::qWaitFor([this] { return !w.busy(); }, vantrel::testing::kChatWait);
    }
    AdvancedFixture f;
    AdvancedWindow& w;
};

void ApiChatTest::nothingListensUntilStarted() {
    AdvancedFixture f;
    AdvancedWindow& w = f.open();
    part<QTabWidget>(w, "leftTabs")->setCurrentWidget(part<vantrel::ui::ApiPanel>(w, "apiPanel"));
    QVERIFY(!part<vantrel::ui::ApiPanel>(w, "apiPanel")->running());
    QVERIFY(part<vantrel::ui::ApiPanel>(w, "apiPanel")->service() == nullptr);
    QVERIFY(part<QLineEdit>(w, "apiBaseUrlEdit")->text().isEmpty());
    QCOMPARE(part<QLineEdit>(w, "apiSecretEdit")->echoMode(), QLineEdit::Password);
    // Tab goes through the panel as it reads, top to bottom, each control named.
    auto& panel = *part<vantrel::ui::ApiPanel>(w, "apiPanel");
    QList<QWidget*> expected;
    expected << part<QLineEdit>(panel, "apiListenEdit") << part<QLineEdit>(panel, "apiAppIdEdit")
             << part<QLineEdit>(panel, "apiSecretEdit") << part<QLineEdit>(panel, "apiStateEdit")
             << part<QPushButton>(panel, "apiStateBrowseButton")
             << part<QPushButton>(panel, "apiStartButton")
             << part<QLineEdit>(panel, "apiBaseUrlEdit") << part<QLineEdit>(panel, "apiFaultEdit")
             << part<QPushButton>(panel, "apiAddFaultButton")
             << part<QPushButton>(panel, "apiClearFaultsButton")
             << part<QListWidget>(panel, "apiFaultList")
             << part<QTableWidget>(panel, "apiCallTable")
             << part<QPlainTextEdit>(panel, "apiCallDetail");
    QList<QWidget*> visited;
    for (QWidget* next = part<QLineEdit>(panel, "apiListenEdit"); visited.size() < expected.size();
         next = next->nextInFocusChain()) {
        if (next->isEnabled() && (next->focusPolicy() & Qt::TabFocus) && panel.isAncestorOf(next)) {
            QVERIFY2(!next->accessibleName().isEmpty(), qPrintable(next->objectName()));
            visited << next;
        }
    }
    QCOMPARE(visited, expected);
    // Without an AppSecret it says why and starts nothing.
    part<QLineEdit>(w, "apiAppIdEdit")->setText(QString::fromLatin1(kAppId));
    QTest::mouseClick(part<QPushButton>(w, "apiStartButton"), Qt::LeftButton);
    QVERIFY(!part<vantrel::ui::ApiPanel>(w, "apiPanel")->running());
    QVERIFY(!part<QLabel>(w, "apiStatusLabel")->text().isEmpty());
}

void ApiChatTest::serversActiveMessagesMenuAndPicturesShowInTheChat() {
    ChatBot bot;
    Running running(bot);
    AdvancedWindow& w = running.w;
    QVERIFY2(part<vantrel::ui::ApiPanel>(w, "apiPanel")->running(),
             qPrintable(part<QLabel>(w, "apiStatusLabel")->text()));
    QVERIFY(part<QLineEdit>(w, "apiBaseUrlEdit")
                ->text()
                .startsWith(QStringLiteral("http://127.0.0.1:")));

    // The follower writes; the server answers "success", then sends its answer.
    QVERIFY(running.write(QString::fromLatin1(kFollower), QStringLiteral("天气")));
    QTRY_VERIFY_WITH_TIMEOUT(!part<vantrel::ui::ChatPreview>(w, "chatPreview")
                                  ->findChildren<QLabel*>(QStringLiteral("chatPicture"))
                                  .isEmpty(),
                             vantrel::testing::kChatWait);
    QStringList lines = chatLines(w);
    const auto push = lines.indexOf(QStringLiteral("followerBubble: 天气"));
    const auto answer = lines.indexOf(QStringLiteral("activeBubble: answer to 天气"));
    const int picture = indexStartingWith(lines, QStringLiteral("chatPicture"));
    QVERIFY2(push >= 0 && push < answer && answer < picture, qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.value(answer - 1).startsWith(QStringLiteral("chatTime")),
             qPrintable(lines.join(u'\n')));
    // The picture drawn is the one uploaded: red, in the upload's proportions.
    const auto* drawn = part<vantrel::ui::ChatPreview>(w, "chatPreview")
                            ->findChild<QLabel*>(QStringLiteral("chatPicture"));
    const QImage shown = drawn->pixmap().toImage();
    QCOMPARE(shown.width() * 3, shown.height() * 4);
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
    // Every call is in the panel's log.
    QTRY_VERIFY_WITH_TIMEOUT(part<QTableWidget>(w, "apiCallTable")->rowCount() >= 5,
                             vantrel::testing::kChatWait);

    // The menu it created, drawn under the chat; a tap sends the CLICK push.
    QPushButton* today = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(part<QWidget>(w, "chatMenuBar")->isVisible(),
                             vantrel::testing::kChatWait);
    for (auto* button : part<QWidget>(w, "chatMenuBar")
                            ->findChildren<QPushButton*>(QStringLiteral("chatMenuButton"))) {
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
    QTRY_COMPARE_WITH_TIMEOUT(part<vantrel::ui::ChatPreview>(w, "chatPreview")
                                  ->findChildren<QLabel*>(QStringLiteral("chatPicture"))
                                  .size(),
                              2, vantrel::testing::kChatWait);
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
    auto& pane = *part<vantrel::ui::ConversationPane>(w, "conversationPane");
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
    auto& panel = *part<vantrel::ui::ApiPanel>(w, "apiPanel");
    part<QTabWidget>(w, "leftTabs")->setCurrentWidget(&panel);
    part<QLineEdit>(panel, "apiFaultEdit")
        ->setText(QStringLiteral("/cgi-bin/message/custom/send:quota:next=1"));
    QTest::mouseClick(part<QPushButton>(panel, "apiAddFaultButton"), Qt::LeftButton);
    QCOMPARE(part<QListWidget>(panel, "apiFaultList")->count(), 1);
    part<QTabWidget>(w, "leftTabs")->setCurrentIndex(0);

    QVERIFY(running.write(QString::fromLatin1(kFollower), QStringLiteral("天气")));
    // The answer met the quota; the picture after it went through.
    QTRY_VERIFY_WITH_TIMEOUT(!part<vantrel::ui::ChatPreview>(w, "chatPreview")
                                  ->findChildren<QLabel*>(QStringLiteral("chatPicture"))
                                  .isEmpty(),
                             vantrel::testing::kChatWait);
    QVERIFY2(indexStartingWith(chatLines(w), QStringLiteral("activeBubble")) < 0,
             qPrintable(chatLines(w).join(u'\n')));
    QStringList refused;
    for (int row = 0; row < part<QTableWidget>(panel, "apiCallTable")->rowCount(); ++row) {
        if (part<QTableWidget>(panel, "apiCallTable")->item(row, 3)->text() !=
            QStringLiteral("0")) {
            refused << part<QTableWidget>(panel, "apiCallTable")->item(row, 2)->text() + u' ' +
                           part<QTableWidget>(panel, "apiCallTable")->item(row, 3)->text();
        }
    }
    QCOMPARE(refused, QStringList{QStringLiteral("/cgi-bin/message/custom/send 45009")});
}

} // namespace

QTEST_MAIN(ApiChatTest)
#include "api_chat_test.moc"
