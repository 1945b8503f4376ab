// The advanced window driven through its controls against loopback servers: each
// message mode end to end, the checks of an encrypted reply, the chat preview, the
// platform's clock, the forgery probes, cancelling, history, the command line it copies
// and its settings.

#include "advanced_fixture.h"
#include "platform_server.h"
#include "tls_loopback_server.h"

#include "tests/ui/banner/test_jpegs.h"
#include "ui/chat_preview.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

using vantrel::testing::AdvancedFixture;
using vantrel::testing::choose;
using vantrel::testing::fieldCell;
using vantrel::testing::httpReply;
using vantrel::testing::kTestAesKey;
using vantrel::testing::kTestAppId;
using vantrel::testing::kTestToken;
using vantrel::testing::LoopbackConnection;
using vantrel::testing::LoopbackServer;
using vantrel::testing::SeenPush;
using vantrel::testing::Spoil;

namespace {

constexpr int kExchangeWait = 15'000; // ms; a loopback exchange takes a few

MainWindowFields mainFields(const LoopbackServer& server) {
    return {.url = QString::fromStdString(server.url("/wx")),
            .token = QString::fromLatin1(kTestToken),
            .follower = QStringLiteral("oFollower0001"),
            .account = QStringLiteral("gh_account01")};
}

void setMode(TForm3& w, const QString& mode) {
    choose(*w.modeBox, mode);
    w.aesKeyEdit->setText(QString::fromLatin1(kTestAesKey));
    w.appIdEdit->setText(QString::fromLatin1(kTestAppId));
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

QList<QLabel*> labelsNamed(QWidget* parent, const char* name) {
    return parent->findChildren<QLabel*>(QString::fromLatin1(name));
}

// Every reply the same news of two articles: the first picture is served, the second
// is missing.
std::unique_ptr<LoopbackServer> newsServer() {
    const std::string jpeg = vantrel::testing::quadrantJpeg(64, 48);
    return std::make_unique<LoopbackServer>([jpeg](LoopbackConnection& connection) {
        const std::string request = connection.readRequest();
        const auto host = vantrel::testing::capture(request, "Host: ([^\r]+)");
        if (request.starts_with("GET /pic.jpg")) {
            connection.send(httpReply("200 OK", jpeg));
        } else if (request.starts_with("GET ")) {
            connection.send(httpReply("404 Not Found", ""));
        } else {
            const auto item = [&host](const std::string& n, const std::string& picture) {
                return "<item><Title><![CDATA[标题" + n + "]]></Title><Description><![CDATA[描述" +
                       n + "]]></Description><PicUrl><![CDATA[http://" + host + picture +
                       "]]></PicUrl><Url><![CDATA[http://" + host + "/a" + n + "]]></Url></item>";
            };
            connection.send(httpReply(
                "200 OK", "<xml><ToUserName><![CDATA[oFollower0001]]></ToUserName><FromUserName>"
                          "<![CDATA[gh_account01]]></FromUserName><CreateTime>" +
                              std::to_string(std::time(nullptr)) +
                              "</CreateTime><MsgType><![CDATA[news]]></MsgType><ArticleCount>2"
                              "</ArticleCount><Articles>" +
                              item("1", "/pic.jpg") + item("2", "/missing.jpg") +
                              "</Articles></xml>"));
        }
    });
}

} // namespace

class AdvancedWindowTest : public QObject {
    Q_OBJECT
private slots:
    void eachModeReachesASignatureCheckingServer_data();
    void eachModeReachesASignatureCheckingServer();
    void aWarningLeavesTheVerdictPassed();
    void tamperedReplyNamesTheFailedCheck_data();
    void tamperedReplyNamesTheFailedCheck();
    void editedXmlGoesOutAsWritten();
    void httpsTrustsTheDevelopersOwnCa();
    void newsPreviewDrawsCardsWithPictures();
    void mediaRepliesDrawLabelledCards_data();
    void mediaRepliesDrawLabelledCards();
    void retriesFollowThePlatformsClock();
    void verificationAndProbesJudgeTheServer_data();
    void verificationAndProbesJudgeTheServer();
    void cancelEndsAStalledExchangeAtOnce();
    void historyKeepsTheLastFiftyAndShowsThemAgain();
    void copiedCommandKeepsTheKeyOut();
    void copiedCommandSendsTheSamePush_data();
    void copiedCommandSendsTheSamePush();
    void settingsRoundTripLeavesOtherSectionsAlone();
    void badInputIsSaidAndNothingIsSent();
};

void AdvancedWindowTest::eachModeReachesASignatureCheckingServer_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("plain") << "plain";
    QTest::newRow("compat") << "compat";
    QTest::newRow("safe") << "safe";
}

void AdvancedWindowTest::eachModeReachesASignatureCheckingServer() {
    QFETCH(QString, mode);
    auto seen = std::make_shared<SeenPush>();
    const auto server = vantrel::testing::platformServer(Spoil::Nothing, seen);
    AdvancedFixture f(mainFields(*server));
    TForm3& w = f.open();
    setMode(w, mode);
    fieldCell(w, QStringLiteral("Content"))->setText(QStringLiteral("ping 你好"));
    const QString shown = w.requestView->toPlainText();

    QTest::mouseClick(w.sendButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);

    QCOMPARE(server->requests().size(), std::size_t(1));
    // As shown, byte for byte; the text box shows each CR LF as a line break.
    QCOMPARE(QString::fromStdString(server->requests()[0])
                 .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
             shown);
    QCOMPARE(seen->encrypted, mode != "plain");
    QVERIFY(seen->xml.find("<Content><![CDATA[ping 你好]]></Content>") != std::string::npos);
    QVERIFY2(w.checkView->toPlainText().contains(QStringLiteral("平台检查没有发现问题")),
             qPrintable(w.checkView->toPlainText()));
    if (mode != "plain") {
        const QString opened = w.decryptedView->toPlainText();
        QVERIFY2(!opened.contains(QStringLiteral("失败")) &&
                     opened.contains(QStringLiteral("签名 MsgSignature：通过")) &&
                     opened.contains(QStringLiteral("AppID：通过")),
                 qPrintable(opened));
        QVERIFY(opened.contains(QStringLiteral("got: ping 你好")));
    }
    const auto bubbles = labelsNamed(w.chatPreview, "chatBubble");
    QCOMPARE(bubbles.size(), 1);
    QCOMPARE(bubbles[0]->text(), QStringLiteral("got: ping 你好"));
    QVERIFY(w.latencyLabel->text().contains(QStringLiteral("平台时限 5000 ms")));
    QVERIFY(w.rawView->toPlainText().contains(QStringLiteral("\nContent-Type: text/xml\n")));
    QVERIFY(
        w.rawView->toPlainText().startsWith(QStringLiteral("—— 第 1 次请求 ——\nHTTP/1.1 200 OK")));
}

// The platform takes a reply whose CreateTime is in milliseconds: the check tab shows it as
// a reminder, not as a problem the platform would reject, and the exchange passes.
void AdvancedWindowTest::aWarningLeavesTheVerdictPassed() {
    const auto server = vantrel::testing::platformServer(Spoil::Milliseconds);
    AdvancedFixture f(mainFields(*server));
    TForm3& w = f.open();
    QTest::mouseClick(w.sendButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);
    const QString check = w.checkView->toPlainText();
    QVERIFY2(check.contains(QStringLiteral("平台接受这个回复，只有下面的提醒")) &&
                 check.contains(QStringLiteral("提醒：CreateTime")) &&
                 !check.contains(QStringLiteral("问题：")),
             qPrintable(check));
    QCOMPARE(w.statusLabel->text(), QStringLiteral("发送完成"));
}

void AdvancedWindowTest::tamperedReplyNamesTheFailedCheck_data() {
    QTest::addColumn<int>("spoil");
    QTest::addColumn<QString>("failed");
    QTest::addColumn<QString>("passed");
    QTest::newRow("signature") << int(Spoil::WrongToken) << "签名 MsgSignature：失败"
                               << "信封（Encrypt、MsgSignature、TimeStamp、Nonce）：通过";
    QTest::newRow("appid") << int(Spoil::WrongAppId) << "AppID：失败"
                           << "签名 MsgSignature：通过";
}

void AdvancedWindowTest::tamperedReplyNamesTheFailedCheck() {
    QFETCH(int, spoil);
    QFETCH(QString, failed);
    QFETCH(QString, passed);
    const auto server = vantrel::testing::platformServer(static_cast<Spoil>(spoil));
    AdvancedFixture f(mainFields(*server));
    TForm3& w = f.open();
    setMode(w, QStringLiteral("safe"));

    QTest::mouseClick(w.sendButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);

    const QString opened = w.decryptedView->toPlainText();
    QVERIFY2(opened.contains(failed) && opened.contains(passed), qPrintable(opened));
    QVERIFY(!opened.contains(QStringLiteral("解密后的回复")));
    QVERIFY(w.historyList->item(0)->text().endsWith(QStringLiteral("✗")));
}

void AdvancedWindowTest::editedXmlGoesOutAsWritten() {
    auto seen = std::make_shared<SeenPush>();
    const auto server = vantrel::testing::platformServer(Spoil::Nothing, seen);
    AdvancedFixture f(mainFields(*server));
    TForm3& w = f.open();
    setMode(w, QStringLiteral("safe"));
    choose(*w.typeBox, QStringLiteral("click"));
    QCOMPARE(fieldCell(w, QStringLiteral("EventKey"))->text(), QStringLiteral("EVENTKEY"));
    QVERIFY(fieldCell(w, QStringLiteral("Content")) == nullptr);

    w.editXmlBox->setChecked(true);
    const QString written =
        QStringLiteral("<xml><ToUserName><![CDATA[gh_account01]]></ToUserName><FromUserName>"
                       "<![CDATA[oFollower0001]]></FromUserName><Content><![CDATA[手写]]>"
                       "</Content></xml>");
    w.xmlEdit->setPlainText(written);
    QTest::mouseClick(w.sendButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);

    QVERIFY(seen->encrypted);
    QCOMPARE(QString::fromStdString(seen->xml), written);
    // Editing ends: the form's push again.
    w.editXmlBox->setChecked(false);
    QVERIFY(w.xmlEdit->toPlainText().contains(QStringLiteral("EVENTKEY")));
}

void AdvancedWindowTest::httpsTrustsTheDevelopersOwnCa() {
    const auto certificates = vantrel::testing::makeTestCertificates("localhost");
    const vantrel::testing::TempFile ca("advanced-ca.pem", certificates.caPem);
    vantrel::testing::TlsLoopbackServer server(certificates, httpReply("200 OK", "success"));
    AdvancedFixture f({.url = QString::fromStdString(server.url("localhost", "/wx")),
                       .token = QString::fromLatin1(kTestToken),
                       .follower = QStringLiteral("oFollower0001"),
                       .account = QStringLiteral("gh_account01")});
    TForm3& w = f.open();

    // Without the CA the certificate is not trusted, and the window says so.
    QTest::mouseClick(w.sendButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);
    QVERIFY(server.requests().empty());
    QVERIFY2(w.rawView->toPlainText().contains(QStringLiteral("没有回复：")),
             qPrintable(w.rawView->toPlainText()));

    w.caFileEdit->setText(QString::fromStdString(ca.path()));
    const QString shown = w.requestView->toPlainText();
    QTest::mouseClick(w.sendButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);
    QCOMPARE(server.requests().size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(server.requests()[0])
                 .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
             shown);
    QVERIFY2(w.checkView->toPlainText().contains(QStringLiteral("平台接受：没有被动回复")),
             qPrintable(w.checkView->toPlainText()));
}

void AdvancedWindowTest::newsPreviewDrawsCardsWithPictures() {
    const auto server = newsServer();
    AdvancedFixture f(mainFields(*server));
    TForm3& w = f.open();

    QTest::mouseClick(w.sendButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);

    const auto cards = w.chatPreview->findChildren<QFrame*>(QStringLiteral("chatCard"));
    QCOMPARE(cards.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto n = QString::number(i + 1);
        QCOMPARE(labelsNamed(cards[i], "cardTitle").value(0)->text(), QStringLiteral("标题") + n);
        QCOMPARE(labelsNamed(cards[i], "cardDescription").value(0)->text(),
                 QStringLiteral("描述") + n);
    }
    const QLabel* served = labelsNamed(cards[0], "cardPicture").value(0);
    QVERIFY(served != nullptr && !served->pixmap().isNull());
    const QImage drawn = served->pixmap().toImage();
    QVERIFY(drawn.pixelColor(2, 2).red() > 150); // the red top-left quadrant
    const QLabel* missing = labelsNamed(cards[1], "cardPicture").value(0);
    QVERIFY(missing->pixmap().isNull());
    QCOMPARE(missing->text(), QStringLiteral("（图片未能加载）"));
}

void AdvancedWindowTest::mediaRepliesDrawLabelledCards_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    const QString head = QStringLiteral("<xml><MsgType><![CDATA[%1]]></MsgType>%2</xml>");
    QTest::newRow("image") << head.arg("image", "<Image><MediaId>m1</MediaId></Image>") << "[图片]"
                           << "MediaId: m1";
    QTest::newRow("voice") << head.arg("voice", "<Voice><MediaId>m2</MediaId></Voice>") << "[语音]"
                           << "MediaId: m2";
    QTest::newRow("video") << head.arg("video", "<Video><MediaId>m3</MediaId><Title>片名</Title>"
                                                "</Video>")
                           << "[视频]"
                           << "片名";
    QTest::newRow("music") << head.arg("music", "<Music><Title>歌名</Title><MusicUrl>u</MusicUrl>"
                                                "</Music>")
                           << "[音乐]"
                           << "歌名";
}

void AdvancedWindowTest::mediaRepliesDrawLabelledCards() {
    QFETCH(QString, xml);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    vantrel::ui::ChatPreview preview;
    preview.showReply(vantrel::platform::readReplyContent(xml.toStdString()), {});

    const auto cards = preview.findChildren<QFrame*>(QStringLiteral("chatCard"));
    QCOMPARE(cards.size(), 1);
    QCOMPARE(labelsNamed(cards[0], "cardKind").value(0)->text(), kind);
    QCOMPARE(labelsNamed(cards[0], "cardTitle").value(0)->text(), title);
    QVERIFY(labelsNamed(&preview, "chatBubble").isEmpty());

    // The next reply replaces it.
    preview.showReply(vantrel::platform::readReplyContent(""), {});
    QVERIFY(preview.findChildren<QFrame*>(QStringLiteral("chatCard")).isEmpty());
    QVERIFY(labelsNamed(&preview, "chatNote").value(0)->text().contains(QStringLiteral("看不到")));
}

void AdvancedWindowTest::retriesFollowThePlatformsClock() {
    // Silent past the platform's 5 seconds twice, then answers at once.
    auto connections = std::make_shared<std::atomic<int>>(0);
    LoopbackServer server([connections](LoopbackConnection& connection) {
        connection.readRequest();
        if (++*connections <= 2) {
            connection.stall(std::chrono::milliseconds(5'500));
            return;
        }
        connection.send(httpReply("200 OK", "success"));
    });
    AdvancedFixture f(mainFields(server));
    TForm3& w = f.open();

    QTest::mouseClick(w.retryButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), 40'000);

    const auto requests = server.requests();
    QCOMPARE(requests.size(), std::size_t(3));
    QCOMPARE(requests[1], requests[0]); // the same push: MsgId, CreateTime and query
    QCOMPARE(requests[2], requests[0]);
    const QString notes = w.checkView->toPlainText();
    QVERIFY2(notes.contains(QStringLiteral("第 1 次推送（共 3 次）：5 秒内没有回复")) &&
                 notes.contains(QStringLiteral("第 2 次推送（共 3 次）：5 秒内没有回复")) &&
                 notes.contains(QStringLiteral("第 3 次推送（共 3 次）：耗时")),
             qPrintable(notes));
    QVERIFY(w.rawView->toPlainText().contains(QStringLiteral("第 3 次请求")));
}

void AdvancedWindowTest::verificationAndProbesJudgeTheServer_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("checksSignatures");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("verify, checking") << "verifyButton" << true << "验证通过";
    QTest::newRow("verify, trusting")
        << "verifyButton" << false << "验证失败：签名错误的握手也返回了 echostr";
    QTest::newRow("probe, checking") << "probeButton" << true << "签名错误的推送被拒绝";
    QTest::newRow("probe, trusting")
        << "probeButton" << false << "发现问题：签名错误的推送也得到了回复";
}

void AdvancedWindowTest::verificationAndProbesJudgeTheServer() {
    QFETCH(QString, button);
    QFETCH(bool, checksSignatures);
    QFETCH(QString, verdict);
    // What some widely used libraries do in plain mode: answer without looking.
    const auto trusting = [](LoopbackConnection& connection) {
        const auto request = connection.readRequest();
        const auto echostr = vantrel::testing::capture(request, "echostr=([0-9]+)");
        connection.send(httpReply(
            "200 OK", request.starts_with("GET ")
                          ? echostr
                          : "<xml><MsgType><![CDATA[text]]></MsgType><Content>hi</Content></xml>"));
    };
    const auto server = checksSignatures ? vantrel::testing::platformServer()
                                         : std::make_unique<LoopbackServer>(trusting);
    AdvancedFixture f(mainFields(*server));
    TForm3& w = f.open();

    QTest::mouseClick(w.findChild<QPushButton*>(button), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);

    QCOMPARE(server->requests().size(), std::size_t(2)); // the genuine one, the forged one
    QVERIFY2(w.checkView->toPlainText().contains(verdict), qPrintable(w.checkView->toPlainText()));
    QVERIFY(w.rawView->toPlainText().contains(QStringLiteral("伪造签名的请求")));
}

void AdvancedWindowTest::cancelEndsAStalledExchangeAtOnce() {
    LoopbackServer server([](LoopbackConnection& connection) {
        connection.readRequest();
        connection.stall(std::chrono::seconds(60));
    });
    AdvancedFixture f(mainFields(server));
    TForm3& w = f.open();

    QTest::mouseClick(w.sendButton, Qt::LeftButton);
    QVERIFY(w.busy());
    QVERIFY(w.busyBar->isVisible());
    QVERIFY(!w.sendButton->isEnabled());
    QTRY_COMPARE(server.connections(), std::size_t(1)); // it is really waiting on the server

    QTest::mouseClick(w.cancelButton, Qt::LeftButton);

    QVERIFY(!w.busy()); // at once, not when the worker gives up
    QVERIFY(!w.busyBar->isVisible());
    QVERIFY(w.sendButton->isEnabled());
    QVERIFY(!w.cancelButton->isEnabled());
    QCOMPARE(w.statusLabel->text(), QStringLiteral("已取消"));
    QCOMPARE(w.historyList->count(), 0);
}

void AdvancedWindowTest::historyKeepsTheLastFiftyAndShowsThemAgain() {
    const auto server = vantrel::testing::platformServer();
    AdvancedFixture f(mainFields(*server));
    TForm3& w = f.open();
    const int sends = int(TForm3::kHistoryLength) + 1;
    for (int i = 1; i <= sends; ++i) {
        fieldCell(w, QStringLiteral("Content"))->setText(QString::number(i));
        QTest::mouseClick(w.sendButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);
    }
    QCOMPARE(w.historyList->count(), int(TForm3::kHistoryLength));
    QCOMPARE(w.historyList->currentRow(), w.historyList->count() - 1); // the newest is shown
    QVERIFY(w.rawView->toPlainText().contains(QStringLiteral("got: %1").arg(sends)));

    w.historyList->setCurrentRow(0); // the oldest kept: the second send
    QVERIFY(w.rawView->toPlainText().contains(QStringLiteral("got: 2]]>")));
    QVERIFY(w.requestView->toPlainText().contains(QStringLiteral("<Content><![CDATA[2]]>")));
    QCOMPARE(labelsNamed(w.chatPreview, "chatBubble").value(0)->text(), QStringLiteral("got: 2"));
}

void AdvancedWindowTest::copiedCommandKeepsTheKeyOut() {
    const auto server = vantrel::testing::platformServer();
    AdvancedFixture f(mainFields(*server));
    TForm3& w = f.open();
    setMode(w, QStringLiteral("compat"));
    fieldCell(w, QStringLiteral("Content"))->setText(QStringLiteral("it's 你好"));
    w.caFileEdit->setText(QStringLiteral("/tmp/my ca.pem"));

    QTest::mouseClick(w.copyCommandButton, Qt::LeftButton);

    const QString command = QGuiApplication::clipboard()->text();
    QVERIFY2(!command.contains(QString::fromLatin1(kTestAesKey)), qPrintable(command));
    QVERIFY(command.contains(QStringLiteral("--aes-key \"$VANTREL_AES_KEY\"")));
    QVERIFY(command.contains(QStringLiteral("--encrypt compat")));
    QVERIFY(command.contains(QStringLiteral("--field 'Content=it'\\''s 你好'")));
    QVERIFY(command.contains(QStringLiteral("--cacert '/tmp/my ca.pem'")));
    QVERIFY(w.statusLabel->text().contains(QStringLiteral("VANTREL_AES_KEY")));
    QVERIFY(!w.statusLabel->text().contains(QString::fromLatin1(kTestAesKey)));
}

void AdvancedWindowTest::copiedCommandSendsTheSamePush_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("editXml");
    QTest::newRow("form, compat") << "compat" << false;
    QTest::newRow("form, plain") << "plain" << false;
    QTest::newRow("written XML, safe") << "safe" << true;
}

// The copied line, run by a shell with the built vantrel-send, delivers the push the
// window delivered: the same elements and values, only CreateTime and MsgId made anew.
void AdvancedWindowTest::copiedCommandSendsTheSamePush() {
    QFETCH(QString, mode);
    QFETCH(bool, editXml);
    auto seen = std::make_shared<SeenPush>();
    const auto server = vantrel::testing::platformServer(Spoil::Nothing, seen);
    AdvancedFixture f(mainFields(*server));
    TForm3& w = f.open();
    setMode(w, mode);
    choose(*w.typeBox, QStringLiteral("location"));
    fieldCell(w, QStringLiteral("Label"))->setText(QStringLiteral("it's \"here\" $HOME `x`"));
    fieldCell(w, QStringLiteral("Scale"))->setText(QStringLiteral("15"));
    if (editXml) {
        w.editXmlBox->setChecked(true);
        w.xmlEdit->setPlainText(w.xmlEdit->toPlainText().replace(
            QStringLiteral("</xml>"), QStringLiteral("<Extra><![CDATA[written]]></Extra></xml>")));
    }
    QTest::mouseClick(w.sendButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);
    const std::string fromWindow = seen->xml;
    QVERIFY(!fromWindow.empty());

    QTest::mouseClick(w.copyCommandButton, Qt::LeftButton);
    const QString command = QGuiApplication::clipboard()->text();
    QTemporaryDir home;
    QProcess shell;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), QStringLiteral(VANTREL_SEND_DIR ":") +
                                                   environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("VANTREL_AES_KEY"), QString::fromLatin1(kTestAesKey));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(home.path());
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    QVERIFY(shell.waitForFinished(30'000));
    QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());

    QCOMPARE(server->requests().size(), std::size_t(2));
    QCOMPARE(seen->encrypted, mode != "plain");
    const auto madeAnew = [](std::string xml) {
        return QString::fromStdString(xml)
            .replace(QRegularExpression(QStringLiteral("<CreateTime>[0-9]+</CreateTime>")), {})
            .replace(QRegularExpression(QStringLiteral("<MsgId>[0-9]+</MsgId>")), {});
    };
    QCOMPARE(madeAnew(seen->xml), madeAnew(fromWindow));
    QVERIFY(fromWindow.find("<Scale>15</Scale>") != std::string::npos);
}

void AdvancedWindowTest::settingsRoundTripLeavesOtherSectionsAlone() {
    AdvancedFixture f;
    const std::string mainSection = "[vantrel]\r\nurl=http://127.0.0.1:1/wx\r\nToken=t\r\n"
                                    "FromUserName=o\r\nToUserName=g\r\nmsg=m\r\nllurl=\r\n";
    const std::string other = "[Other]\r\nkey=value\r\n";
    { std::ofstream(f.settingsFile, std::ios::binary) << mainSection << other; }
    TForm3& first = f.open();
    QCOMPARE(first.modeBox->currentData().toString(), QStringLiteral("plain")); // nothing saved
    setMode(first, QStringLiteral("safe"));
    choose(*first.typeBox, QStringLiteral("scancode_push"));
    first.caFileEdit->setText(QStringLiteral("/etc/ssl/dev-ca.pem"));
    first.close();
    QVERIFY(!first.isVisible());

    const std::string saved = readFile(f.settingsFile);
    QVERIFY2(saved.starts_with(mainSection + other), saved.c_str());
    QVERIFY(saved.find("[Advanced]") != std::string::npos);

    TForm3& second = f.open();
    QCOMPARE(second.modeBox->currentData().toString(), QStringLiteral("safe"));
    QCOMPARE(second.aesKeyEdit->text(), QString::fromLatin1(kTestAesKey));
    QCOMPARE(second.aesKeyEdit->echoMode(), QLineEdit::Password);
    QCOMPARE(second.appIdEdit->text(), QString::fromLatin1(kTestAppId));
    QCOMPARE(second.caFileEdit->text(), QStringLiteral("/etc/ssl/dev-ca.pem"));
    QCOMPARE(second.typeBox->currentData().toString(), QStringLiteral("scancode_push"));
}

void AdvancedWindowTest::badInputIsSaidAndNothingIsSent() {
    const auto server = vantrel::testing::platformServer();
    AdvancedFixture f(mainFields(*server));
    TForm3& w = f.open();
    choose(*w.modeBox, QStringLiteral("safe"));
    w.aesKeyEdit->setText(QStringLiteral("short"));
    QVERIFY(
        w.requestView->toPlainText().startsWith(QStringLiteral("无法生成请求：EncodingAESKey")));

    QTest::mouseClick(w.sendButton, Qt::LeftButton);

    QVERIFY(!w.busy());
    QVERIFY(w.statusLabel->text().startsWith(QStringLiteral("未发送：EncodingAESKey")));
    QCOMPARE(server->connections(), std::size_t(0));
    // The group headings of the type list cannot be chosen.
    QVERIFY(w.typeBox->findText(QStringLiteral("—— 事件 ——")) >= 0);
}

QTEST_MAIN(AdvancedWindowTest)
#include "advanced_window_test.moc"
