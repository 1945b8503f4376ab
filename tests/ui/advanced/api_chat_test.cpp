// The advanced window with the local API started from its 平台接口 panel, against a loopback
// server built the way a chat bot is: it answers each push "success" at once, then calls
// the API from its own thread (token, a customer-service message, the menu, an upload and
// a custom image). The follower's chat in 预览 shows what the follower would see, and the
// menu the server created sends its pushes when tapped.

#include "advanced_fixture.h"
#include "loopback_server.h"

#include "net/http_client.h"
#include "platform/reply_elements.h"

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

using vantrel::testing::AdvancedFixture;
using vantrel::testing::LoopbackConnection;
using vantrel::testing::LoopbackServer;

namespace {

constexpr int kWait = 20'000; // ms: generous, the machine is shared
constexpr const char* kAppId = "wx0123456789abcdef";
constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";
constexpr const char* kFollower = "oFollower0001";

std::string pngPicture() {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string between(const std::string& text, const std::string& from, const std::string& to) {
    const auto start = text.find(from);
    if (start == std::string::npos) {
        return {};
    }
    const auto end = text.find(to, start + from.size());
    return text.substr(start + from.size(), end - start - from.size());
}

// The chat bot: "success" to every push, then its real work through the API. Its answer to
// a menu tap is an image reply with the picture it uploaded.
class ChatBot {
public:
    void setApi(const std::string& base) {
        std::lock_guard lock(mutex_);
        base_ = base;
    }
    std::vector<std::string> eventKeys() const {
        std::lock_guard lock(mutex_);
        return eventKeys_;
    }

    LoopbackServer server{[this](LoopbackConnection& connection) { answer(connection); }};

private:
    void answer(LoopbackConnection& connection) {
        const std::string request = connection.readRequest();
        const auto elements =
            vantrel::platform::readReplyElements(request.substr(request.find("\r\n\r\n") + 4));
        const auto text = [&](const char* path) {
            const auto* element = elements.first(path);
            return element ? element->text : std::string{};
        };
        if (text("MsgType") == "event") {
            std::string media;
            {
                std::lock_guard lock(mutex_);
                eventKeys_.push_back(text("Event") + " " + text("EventKey"));
                media = mediaId_;
            }
            if (text("Event") != "CLICK") {
                reply(connection, "success");
                return;
            }
            reply(connection, "<xml><ToUserName><![CDATA[" + text("FromUserName") +
                                  "]]></ToUserName><FromUserName><![CDATA[" + text("ToUserName") +
                                  "]]></FromUserName><CreateTime>" +
                                  std::to_string(std::time(nullptr)) +
                                  "</CreateTime><MsgType><![CDATA[image]]></MsgType><Image>"
                                  "<MediaId><![CDATA[" +
                                  media + "]]></MediaId></Image></xml>");
            return;
        }
        reply(connection, "success");
        if (text("MsgType") == "text") {
            callApi(text("FromUserName"), text("Content"));
        }
    }

    static void reply(LoopbackConnection& connection, const std::string& body) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
        connection.close();
    }

    // As an SDK does it, after the push was answered.
    void callApi(const std::string& follower, const std::string& question) {
        std::string base;
        {
            std::lock_guard lock(mutex_);
            base = base_;
        }
        vantrel::net::HttpClient client;
        client.request().style = vantrel::net::RequestStyle::Platform;
        client.request().headers = {};
        const auto token = between(client
                                       .get(base +
                                            "/cgi-bin/token?grant_type=client_credential"
                                            "&appid=" +
                                            kAppId + "&secret=" + kSecret)
                                       .body,
                                   "\"access_token\":\"", "\"");
        const auto post = [&](const std::string& path, const std::string& body,
                              const std::string& type = "application/json") {
            client.request().headers = {{"Content-Type", type}};
            const char* join = path.find('?') == std::string::npos ? "?" : "&";
            return client.post(base + path + join + "access_token=" + token, body).body;
        };
        if (question == "qr") {
            post("/cgi-bin/qrcode/create",
                 R"({"action_name":"QR_SCENE","action_info":{"scene":{"scene_id":42}}})");
            return;
        }
        post("/cgi-bin/message/custom/send",
             R"({"touser":")" + follower + R"(","msgtype":"text","text":{"content":"answer to )" +
                 question + R"("}})");
        post("/cgi-bin/menu/create",
             R"({"button":[{"type":"click","name":"今日推荐","key":"V1001_TODAY"},
                           {"type":"view","name":"官网","url":"http://127.0.0.1/"}]})");
        const std::string boundary = "----vantrelTestBoundary";
        const auto uploaded =
            post("/cgi-bin/media/upload?type=image",
                 "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"media\"; filename=\"red.png\"\r\n"
                     "Content-Type: image/png\r\n\r\n" +
                     pngPicture() + "\r\n--" + boundary + "--\r\n",
                 "multipart/form-data; boundary=" + boundary);
        const auto media = between(uploaded, "\"media_id\":\"", "\"");
        {
            std::lock_guard lock(mutex_);
            mediaId_ = media;
        }
        post("/cgi-bin/message/custom/send", R"({"touser":")" + follower +
                                                 R"(","msgtype":"image","image":{"media_id":")" +
                                                 media + R"("}})");
    }

    mutable std::mutex mutex_;
    std::string base_;
    std::string mediaId_;
    std::vector<std::string> eventKeys_;
};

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
        lines << item->objectName() + (label && !label->text().isEmpty()
                                           ? QStringLiteral(": ") + label->text()
                                           : QString());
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
        return QTest::qWaitFor([this] { return !w.busy(); }, kWait);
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
        !w.chatPreview->findChildren<QLabel*>(QStringLiteral("chatPicture")).isEmpty(), kWait);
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
    QTRY_VERIFY_WITH_TIMEOUT(w.apiPanel->callTable->rowCount() >= 5, kWait);

    // The menu it created, drawn under the chat; a tap sends the CLICK push.
    QPushButton* today = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(w.conversationPane->menuBar->isVisible(), kWait);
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
                              kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kWait);

    // Its image reply shows the uploaded picture too, after the tap, in order.
    QTRY_COMPARE_WITH_TIMEOUT(
        w.chatPreview->findChildren<QLabel*>(QStringLiteral("chatPicture")).size(), 2, kWait);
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
    QTRY_COMPARE_WITH_TIMEOUT(pane.qrCodeBox->count(), 1, kWait);
    QCOMPARE(pane.qrCodeBox->currentText(), QStringLiteral("scene 42"));
    QVERIFY(running.write(QStringLiteral("oSecond"), QStringLiteral("你好")));
    QTRY_COMPARE_WITH_TIMEOUT(pane.followerBox->count(), 2, kWait);
    // The shown exchange's follower, and only their lines.
    QCOMPARE(pane.followerBox->currentText(), QStringLiteral("oSecond"));
    QVERIFY2(chatLines(w).contains(QStringLiteral("followerBubble: 你好")) &&
                 !chatLines(w).contains(QStringLiteral("followerBubble: qr")),
             qPrintable(chatLines(w).join(u'\n')));

    // Switch to the first follower, who scans the code: a follower already, so SCAN.
    pane.followerBox->setCurrentText(QStringLiteral("oFirst"));
    QVERIFY(!chatLines(w).contains(QStringLiteral("followerBubble: 你好")));
    QTest::mouseClick(pane.scanButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(bot.eventKeys(), std::vector<std::string>{"SCAN 42"}, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(
        chatLines(w).contains(QStringLiteral("followerBubble: [已关注用户扫描带参数二维码] 42")),
        kWait);
    QVERIFY(
        chatLines(w).indexOf(QStringLiteral("followerBubble: qr")) <
        chatLines(w).indexOf(QStringLiteral("followerBubble: [已关注用户扫描带参数二维码] 42")));
}

} // namespace

QTEST_MAIN(ApiChatTest)
#include "api_chat_test.moc"
