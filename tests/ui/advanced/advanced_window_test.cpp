// The advanced window driven through its controls against loopback servers: each
// message mode end to end, the checks of an encrypted reply, the chat preview, the
// platform's clock, the forgery probes, cancelling, history, the command line it copies
// and its settings.

#include "advanced_fixture.h"
#include "platform_server.h"
#include "tls_loopback_server.h"
#include "widget_part.h"

#include "tests/ui/banner/test_jpegs.h"
#include "translations/catalogue.h"
#include "ui/advanced/chat_preview.h"
#include "ui/advanced/news_picture.h"
#include "ui/advanced/result_text.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QImageWriter>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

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

using vantrel::testing::part;

namespace {

constexpr int kExchangeWait = 15'000; // ms; a loopback exchange takes a few

MainWindowFields mainFields(const LoopbackServer& server) {
    return {.url = QString::fromStdString(server.url("/wx")),
            .token = QString::fromLatin1(kTestToken),
            .follower = QStringLiteral("oFollower0001"),
            .account = QStringLiteral("gh_account01")};
}

void setMode(AdvancedWindow& w, const QString& mode) {
    choose(*part<QComboBox>(w, "modeBox"), mode);
    part<QLineEdit>(w, "aesKeyEdit")->setText(QString::fromLatin1(kTestAesKey));
    part<QLineEdit>(w, "appIdEdit")->setText(QString::fromLatin1(kTestAppId));
}

// The threads of this process, as the system counts them, but for Qt's thread pool, whose
// threads come and go on their own; -1 where they cannot be read.
int threadCount() {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    if (!tasks.exists()) {
        return -1;
    }
    int count = 0;
    for (const auto& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Thread (pooled)") {
            continue;
        }
        ++count;
    }
    return count;
}

// 模拟重试 against a server that reads each push and answers nothing for longer than the
// platform waits; the threads counted before it began.
struct SilentRetries {
    SilentRetries() {
        threadsBefore = threadCount();
        QTest::mouseClick(part<QPushButton>(window, "retryButton"), Qt::LeftButton);
    }
    LoopbackServer server{[](LoopbackConnection& connection) {
        connection.readRequest();
        connection.stall(std::chrono::seconds(60));
    }};
    AdvancedFixture fixture{mainFields(server)};
    AdvancedWindow& window = fixture.open();
    int threadsBefore = 0;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

QList<QLabel*> labelsNamed(QWidget* parent, const char* name) {
    return parent->findChildren<QLabel*>(QString::fromLatin1(name));
}

QString bubbleText(QWidget* preview) {
    const auto* bubble = preview->findChild<QTextEdit*>(QStringLiteral("chatBubble"));
    return bubble != nullptr ? bubble->toPlainText() : QString();
}

// A request as shown, CR LF as the text box shows it, with what is made afresh at each
// send (time, nonce, signatures, MsgId, the ciphertext and so the length) blanked out.
QString withoutFreshValues(QString request) {
    request.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const char* pattern :
         {"((?:msg_)?signature|timestamp|nonce)=[^& ]*", "<(CreateTime|MsgId)>[^<]*</",
          "<(Encrypt)><!\\[CDATA\\[[^\\]]*", "(Content-Length): [0-9]+"}) {
        request.replace(QRegularExpression(QString::fromLatin1(pattern)), QStringLiteral("\\1#"));
    }
    return request;
}

// The request the result tabs say went out.
QString sentRequestShown(AdvancedWindow& w) {
    const QString raw = part<QPlainTextEdit>(w, "rawView")->toPlainText();
    const QString head = QStringLiteral("—— 发出的请求 ——\n");
    if (!raw.startsWith(head)) {
        return {};
    }
    return raw.mid(head.size(),
                   raw.indexOf(QStringLiteral("\n\n—— 第 1 次请求的回复")) - head.size());
}

// A picture with a red top-left quadrant, as `format` stores it.
std::string quadrantPicture(const char* format) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 32; ++x) {
            picture.setPixelColor(x, y, Qt::red);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes.toStdString();
}

// PNG's chunk checksum (CRC-32, ISO 3309).
std::uint32_t crc32(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// One red pixel: Qt reads GIF but cannot write it.
constexpr unsigned char kRedGifBytes[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01,
                                          0x00, 0x80, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00,
                                          0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                                          0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
const std::string kRedGif(reinterpret_cast<const char*>(kRedGifBytes), sizeof kRedGifBytes);

// Every reply the same news, an article for each picture address.
std::unique_ptr<LoopbackServer> newsServer(std::vector<std::string> pictures) {
    return std::make_unique<LoopbackServer>([pictures](LoopbackConnection& connection) {
        connection.readRequest();
        std::string items;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const auto n = std::to_string(i + 1);
            items += "<item><Title><![CDATA[标题" + n + "]]></Title><Description><![CDATA[描述" +
                     n + "]]></Description><PicUrl><![CDATA[" + pictures[i] +
                     "]]></PicUrl><Url><![CDATA[http://127.0.0.1/a" + n + "]]></Url></item>";
        }
        connection.send(httpReply(
            "200 OK", "<xml><ToUserName><![CDATA[oFollower0001]]></ToUserName><FromUserName>"
                      "<![CDATA[gh_account01]]></FromUserName><CreateTime>" +
                          std::to_string(std::time(nullptr)) +
                          "</CreateTime><MsgType><![CDATA[news]]></MsgType><ArticleCount>" +
                          std::to_string(pictures.size()) + "</ArticleCount><Articles>" + items +
                          "</Articles></xml>"));
    });
}

// Serves the pictures by path; anything else is missing.
std::unique_ptr<LoopbackServer> pictureServer() {
    const std::map<std::string, std::string> files{
        {"/pic.jpg", vantrel::testing::quadrantJpeg(64, 48)},
        {"/pic.png", quadrantPicture("PNG")},
        {"/pic.gif", kRedGif},
    };
    return std::make_unique<LoopbackServer>([files](LoopbackConnection& connection) {
        const std::string request = connection.readRequest();
        const auto path = vantrel::testing::capture(request, "^GET ([^ ]+) ");
        const auto file = files.find(path);
        connection.send(file != files.end() ? httpReply("200 OK", file->second)
                                            : httpReply("404 Not Found", ""));
    });
}

QLabel* cardPicture(AdvancedWindow& w, int card) {
    const auto cards = part<vantrel::ui::ChatPreview>(w, "chatPreview")
                           ->findChildren<QFrame*>(QStringLiteral("chatCard"));
    return card < cards.size() ? labelsNamed(cards[card], "cardPicture").value(0) : nullptr;
}

bool drawnRed(const QLabel* picture) {
    return picture != nullptr && !picture->pixmap().isNull() &&
           picture->pixmap().toImage().pixelColor(2, 2).red() > 150;
}

} // namespace

class AdvancedWindowTest : public QObject {
    Q_OBJECT
private slots:
    // As the program does: the window's Chinese, and the platform's findings with it.
    void initTestCase() { vantrel::installChineseForWindows(*QCoreApplication::instance()); }
    void eachModeReachesASignatureCheckingServer_data();
    void eachModeReachesASignatureCheckingServer();
    void aWarningLeavesTheVerdictPassed();
    void tamperedReplyNamesTheFailedCheck_data();
    void tamperedReplyNamesTheFailedCheck();
    void editedXmlGoesOutAsWritten();
    void httpsTrustsTheDevelopersOwnCa();
    void newsPicturesArriveAfterTheReply();
    void replyShowsWhilePicturesAreOnTheirWay();
    void picturesDecodeOnlyWithinTheGuards_data();
    void picturesDecodeOnlyWithinTheGuards();
    void mediaRepliesDrawLabelledCards_data();
    void mediaRepliesDrawLabelledCards();
    void retriesFollowThePlatformsClock();
    void verificationAndProbesJudgeTheServer_data();
    void verificationAndProbesJudgeTheServer();
    void cancelEndsAStalledExchangeAtOnce();
    void cancelledRetriesDeliverNothingMore();
    void closingMidExchangeLeavesNoThreadBehind();
    void historyKeepsTheLastFiftyAndShowsThemAgain();
    void copiedCommandKeepsTheKeyOut();
    void copiedCommandSendsTheSamePush_data();
    void copiedCommandSendsTheSamePush();
    void settingsRoundTripLeavesOtherSectionsAlone();
    void bubbleShowsTheWholeTextAtEverySize_data();
    void bubbleShowsTheWholeTextAtEverySize();
    void nothingIsClippedFromTheMinimumSizeUp();
    void keyboardSendsClosesAndLeavesTheTable();
    void everyControlIsNamedForScreenReaders();
    void textFieldMenusAreChineseOnlyInThisWindow();
    void failuresAreWordedInChinese_data();
    void failuresAreWordedInChinese();
    void replyBodyIsSavedAsItCame();
    void historyLinesNameActionAndMode_data();
    void historyLinesNameActionAndMode();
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
    AdvancedWindow& w = f.open();
    setMode(w, mode);
    fieldCell(w, QStringLiteral("Content"))->setText(QStringLiteral("ping 你好"));
    const QString shown = part<QPlainTextEdit>(w, "requestView")->toPlainText();

    QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);

    QCOMPARE(server->requests().size(), std::size_t(1));
    // As previewed, but timed, signed (and sealed) when it went; and what went is shown
    // byte for byte, each CR LF as a line break.
    const QString sent = QString::fromStdString(server->requests()[0]);
    QCOMPARE(withoutFreshValues(sent), withoutFreshValues(shown));
    QCOMPARE(sentRequestShown(w),
             QString(sent).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QCOMPARE(seen->encrypted, mode != "plain");
    QVERIFY(seen->xml.find("<Content><![CDATA[ping 你好]]></Content>") != std::string::npos);
    QVERIFY2(part<QPlainTextEdit>(w, "checkView")
                 ->toPlainText()
                 .contains(QStringLiteral("平台检查没有发现问题")),
             qPrintable(part<QPlainTextEdit>(w, "checkView")->toPlainText()));
    if (mode != "plain") {
        const QString opened = part<QPlainTextEdit>(w, "decryptedView")->toPlainText();
        QVERIFY2(!opened.contains(QStringLiteral("失败")) &&
                     opened.contains(QStringLiteral("签名 MsgSignature：通过")) &&
                     opened.contains(QStringLiteral("AppID：通过")),
                 qPrintable(opened));
        QVERIFY(opened.contains(QStringLiteral("got: ping 你好")));
    }
    QCOMPARE(bubbleText(part<vantrel::ui::ChatPreview>(w, "chatPreview")),
             QStringLiteral("got: ping 你好"));
    QVERIFY(part<QLabel>(w, "latencyLabel")->text().contains(QStringLiteral("平台时限 5000 ms")));
    QVERIFY(part<QPlainTextEdit>(w, "rawView")
                ->toPlainText()
                .contains(QStringLiteral("\nContent-Type: text/xml\n")));
    QVERIFY(part<QPlainTextEdit>(w, "rawView")
                ->toPlainText()
                .contains(QStringLiteral("—— 第 1 次请求的回复 ——\nHTTP/1.1 200 OK")));
}

// The platform takes a reply whose CreateTime is in milliseconds: the check tab shows it as
// a reminder, not as a problem the platform would reject, and the exchange passes.
void AdvancedWindowTest::aWarningLeavesTheVerdictPassed() {
    const auto server = vantrel::testing::platformServer(Spoil::Milliseconds);
    AdvancedFixture f(mainFields(*server));
    AdvancedWindow& w = f.open();
    QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);
    const QString check = part<QPlainTextEdit>(w, "checkView")->toPlainText();
    QVERIFY2(check.contains(QStringLiteral("平台接受这个回复，只有下面的提醒")) &&
                 check.contains(QStringLiteral("提醒：CreateTime")) &&
                 !check.contains(QStringLiteral("问题：")),
             qPrintable(check));
    QCOMPARE(part<QLabel>(w, "statusLabel")->text(), QStringLiteral("发送完成"));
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
    AdvancedWindow& w = f.open();
    setMode(w, QStringLiteral("safe"));

    QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);

    const QString opened = part<QPlainTextEdit>(w, "decryptedView")->toPlainText();
    QVERIFY2(opened.contains(failed) && opened.contains(passed), qPrintable(opened));
    QVERIFY(!opened.contains(QStringLiteral("解密后的回复")));
    QVERIFY(part<QListWidget>(w, "historyList")->item(0)->text().endsWith(QStringLiteral("✗")));
}

void AdvancedWindowTest::editedXmlGoesOutAsWritten() {
    auto seen = std::make_shared<SeenPush>();
    const auto server = vantrel::testing::platformServer(Spoil::Nothing, seen);
    AdvancedFixture f(mainFields(*server));
    AdvancedWindow& w = f.open();
    setMode(w, QStringLiteral("safe"));
    choose(*part<QComboBox>(w, "typeBox"), QStringLiteral("click"));
    QCOMPARE(fieldCell(w, QStringLiteral("EventKey"))->text(), QStringLiteral("EVENTKEY"));
    QVERIFY(fieldCell(w, QStringLiteral("Content")) == nullptr);

    part<QCheckBox>(w, "editXmlBox")->setChecked(true);
    const QString written =
        QStringLiteral("<xml><ToUserName><![CDATA[gh_account01]]></ToUserName><FromUserName>"
                       "<![CDATA[oFollower0001]]></FromUserName><Content><![CDATA[手写]]>"
                       "</Content></xml>");
    part<QPlainTextEdit>(w, "xmlEdit")->setPlainText(written);
    QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);

    QVERIFY(seen->encrypted);
    QCOMPARE(QString::fromStdString(seen->xml), written);
    // Editing ends: the form's push again.
    part<QCheckBox>(w, "editXmlBox")->setChecked(false);
    QVERIFY(part<QPlainTextEdit>(w, "xmlEdit")->toPlainText().contains(QStringLiteral("EVENTKEY")));
}

void AdvancedWindowTest::httpsTrustsTheDevelopersOwnCa() {
    const auto certificates = vantrel::testing::makeTestCertificates("localhost");
    const vantrel::testing::TempFile ca("advanced-ca.pem", certificates.caPem);
    vantrel::testing::TlsLoopbackServer server(certificates, httpReply("200 OK", "success"));
    AdvancedFixture f({.url = QString::fromStdString(server.url("localhost", "/wx")),
                       .token = QString::fromLatin1(kTestToken),
                       .follower = QStringLiteral("oFollower0001"),
                       .account = QStringLiteral("gh_account01")});
    AdvancedWindow& w = f.open();

    // Without the CA the certificate is not trusted, and the window says so.
    QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);
    QVERIFY(server.requests().empty());
    QVERIFY2(
        part<QPlainTextEdit>(w, "rawView")->toPlainText().contains(QStringLiteral("没有回复：")),
        qPrintable(part<QPlainTextEdit>(w, "rawView")->toPlainText()));
    QVERIFY2(part<QPlainTextEdit>(w, "checkView")
                 ->toPlainText()
                 .contains(QStringLiteral("“CA 证书文件”")),
             qPrintable(part<QPlainTextEdit>(w, "checkView")->toPlainText()));

    part<QLineEdit>(w, "caFileEdit")->setText(QString::fromStdString(ca.path()));
    const QString shown = part<QPlainTextEdit>(w, "requestView")->toPlainText();
    QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);
    QCOMPARE(server.requests().size(), std::size_t(1));
    QCOMPARE(withoutFreshValues(QString::fromStdString(server.requests()[0])),
             withoutFreshValues(shown));
    QVERIFY2(part<QPlainTextEdit>(w, "checkView")
                 ->toPlainText()
                 .contains(QStringLiteral("平台接受：没有被动回复")),
             qPrintable(part<QPlainTextEdit>(w, "checkView")->toPlainText()));
}

void AdvancedWindowTest::newsPicturesArriveAfterTheReply() {
    const auto pictures = pictureServer();
    const auto at = [&pictures](const char* host, const char* path) {
        return "http://" + std::string(host) + ":" + std::to_string(pictures->port()) + path;
    };
    // The server's own host, then another one (the same machine by another name).
    const auto server = newsServer({at("127.0.0.1", "/pic.png"), at("127.0.0.1", "/pic.gif"),
                                    at("127.0.0.1", "/pic.jpg"), at("127.0.0.1", "/missing.png"),
                                    at("localhost", "/pic.png")});
    AdvancedFixture f(mainFields(*server));
    AdvancedWindow& w = f.open();

    QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);

    const auto cards = part<vantrel::ui::ChatPreview>(w, "chatPreview")
                           ->findChildren<QFrame*>(QStringLiteral("chatCard"));
    QCOMPARE(cards.size(), 5);
    QCOMPARE(labelsNamed(cards[1], "cardTitle").value(0)->text(), QStringLiteral("标题2"));
    QCOMPARE(labelsNamed(cards[1], "cardDescription").value(0)->text(), QStringLiteral("描述2"));
    for (int card = 0; card < 3; ++card) { // PNG, GIF, JPEG
        QTRY_VERIFY2_WITH_TIMEOUT(drawnRed(cardPicture(w, card)), qPrintable(QString::number(card)),
                                  kExchangeWait);
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        cardPicture(w, 3)->text().startsWith(QStringLiteral("（图片未能加载：")), kExchangeWait);
    QVERIFY(cardPicture(w, 3)->pixmap().isNull());

    // Another host's picture waits for the person's say-so.
    QVERIFY(cardPicture(w, 4)->text().contains(QStringLiteral("localhost")));
    auto* load = part<vantrel::ui::ChatPreview>(w, "chatPreview")
                     ->findChild<QPushButton*>(QStringLiteral("loadPicturesButton"));
    QVERIFY(load->isVisibleTo(part<vantrel::ui::ChatPreview>(w, "chatPreview")));
    const auto fetched = pictures->requests().size();
    QCOMPARE(fetched, std::size_t(4));
    QTest::mouseClick(load, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(drawnRed(cardPicture(w, 4)), kExchangeWait);
    QVERIFY(!load->isVisibleTo(part<vantrel::ui::ChatPreview>(w, "chatPreview")));

    // Allowed for the rest of the run, and drawn again without fetching again.
    QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);
    QVERIFY(drawnRed(cardPicture(w, 4)));
    QCOMPARE(pictures->requests().size(), fetched + 1);
}

void AdvancedWindowTest::replyShowsWhilePicturesAreOnTheirWay() {
    LoopbackServer silent([](LoopbackConnection& connection) {
        connection.readRequest();
        connection.stall(std::chrono::seconds(60));
    });
    const auto server = newsServer({silent.url("/slow.png")});
    AdvancedFixture f(mainFields(*server));
    AdvancedWindow& w = f.open();

    QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);

    QTRY_COMPARE(silent.connections(), std::size_t(1));
    QCOMPARE(cardPicture(w, 0)->text(), QStringLiteral("（图片加载中……）"));
    QCOMPARE(
        labelsNamed(part<vantrel::ui::ChatPreview>(w, "chatPreview"), "cardTitle").value(0)->text(),
        QStringLiteral("标题1"));
}

void AdvancedWindowTest::picturesDecodeOnlyWithinTheGuards_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("drawn");
    const auto bytes = [](const std::string& s) { return QByteArray::fromStdString(s); };
    QTest::newRow("png") << bytes(quadrantPicture("PNG")) << true;
    QTest::newRow("gif") << bytes(kRedGif) << true;
    QTest::newRow("jpeg") << bytes(vantrel::testing::quadrantJpeg(64, 48)) << true;
    if (QImageWriter::supportedImageFormats().contains("webp")) { // qt6-image-formats-plugins
        QTest::newRow("webp") << bytes(quadrantPicture("WEBP")) << true;
    }
    QTest::newRow("truncated png") << bytes(quadrantPicture("PNG")).left(40) << false;
    QTest::newRow("bmp") << bytes(quadrantPicture("BMP")) << false;
    QTest::newRow("text") << QByteArray("<html>not found</html>") << false;
    // A sound header claiming 20000 x 20000: refused before any pixel is allocated.
    QByteArray png = bytes(quadrantPicture("PNG"));
    png.replace(16, 8, QByteArray::fromHex("00004e2000004e20"));
    const std::uint32_t crc = crc32(png.mid(12, 17)); // the chunk's type and data
    for (int i = 0; i < 4; ++i) {
        png[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
    }
    QTest::newRow("oversized png") << png << false;
}

void AdvancedWindowTest::picturesDecodeOnlyWithinTheGuards() {
    QFETCH(QByteArray, body);
    QFETCH(bool, drawn);
    const auto picture = vantrel::ui::decodeNewsPicture(body.toStdString());
    QCOMPARE(picture.has_value(), drawn);
    if (drawn) {
        QVERIFY(picture->width() <= vantrel::ui::kNewsPicturePanel.width() &&
                picture->height() <= vantrel::ui::kNewsPicturePanel.height());
        QVERIFY(picture->pixelColor(0, 0).red() > 150);
    }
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
    QVERIFY(bubbleText(&preview).isEmpty());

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
    AdvancedWindow& w = f.open();

    QTest::mouseClick(part<QPushButton>(w, "retryButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), 40'000);

    const auto requests = server.requests();
    QCOMPARE(requests.size(), std::size_t(3));
    QCOMPARE(requests[1], requests[0]); // the same push: MsgId, CreateTime and query
    QCOMPARE(requests[2], requests[0]);
    const QString notes = part<QPlainTextEdit>(w, "checkView")->toPlainText();
    QVERIFY2(notes.contains(QStringLiteral("第 1 次推送（共 3 次）：5 秒内没有回复")) &&
                 notes.contains(QStringLiteral("第 2 次推送（共 3 次）：5 秒内没有回复")) &&
                 notes.contains(QStringLiteral("第 3 次推送（共 3 次）：耗时")),
             qPrintable(notes));
    QVERIFY(
        part<QPlainTextEdit>(w, "rawView")->toPlainText().contains(QStringLiteral("第 3 次请求")));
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
    AdvancedWindow& w = f.open();

    QTest::mouseClick(w.findChild<QPushButton*>(button), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);

    QCOMPARE(server->requests().size(), std::size_t(2)); // the genuine one, the forged one
    QVERIFY2(part<QPlainTextEdit>(w, "checkView")->toPlainText().contains(verdict),
             qPrintable(part<QPlainTextEdit>(w, "checkView")->toPlainText()));
    QVERIFY(part<QPlainTextEdit>(w, "rawView")
                ->toPlainText()
                .contains(QStringLiteral("伪造签名的请求")));
}

void AdvancedWindowTest::cancelEndsAStalledExchangeAtOnce() {
    // Silent until the test lets go; one connection at a time.
    auto released = std::make_shared<std::atomic<bool>>(false);
    LoopbackServer server([released](LoopbackConnection& connection) {
        connection.readRequest();
        while (!released->load() && !connection.stopping()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    AdvancedFixture f(mainFields(server));
    AdvancedWindow& w = f.open();

    QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);
    QVERIFY(w.busy());
    QVERIFY(part<QProgressBar>(w, "busyBar")->isVisible());
    QVERIFY(!part<QPushButton>(w, "sendButton")->isEnabled());
    // It is really waiting on the server's reply: the request has arrived whole. (A cancel
    // between the connect and the write would leave the server an empty request.)
    QTRY_COMPARE(server.requests().size(), std::size_t(1));

    QTest::mouseClick(part<QPushButton>(w, "cancelButton"), Qt::LeftButton);

    QVERIFY(!w.busy()); // at once, not when the worker gives up
    QVERIFY(!part<QProgressBar>(w, "busyBar")->isVisible());
    QVERIFY(part<QPushButton>(w, "sendButton")->isEnabled());
    QVERIFY(!part<QPushButton>(w, "cancelButton")->isEnabled());
    QCOMPARE(part<QLabel>(w, "statusLabel")->text(), QStringLiteral("已取消"));
    QCOMPARE(part<QListWidget>(w, "historyList")->count(), 1);
    QVERIFY2(part<QListWidget>(w, "historyList")
                 ->item(0)
                 ->text()
                 .contains(QStringLiteral("发送  明文模式  text  已取消")),
             qPrintable(part<QListWidget>(w, "historyList")->item(0)->text()));

    // A new send is signed anew: never the cancelled attempt's signature, time and nonce.
    released->store(true);
    QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);
    QTRY_COMPARE(server.requests().size(), std::size_t(2));
    const auto query = [](const std::string& request) {
        return vantrel::testing::capture(request, "^POST [^?]*\\?([^ ]*) ");
    };
    QVERIFY(!query(server.requests()[0]).empty());
    QVERIFY(query(server.requests()[1]) != query(server.requests()[0]));
    QTest::mouseClick(part<QPushButton>(w, "cancelButton"), Qt::LeftButton);
}

void AdvancedWindowTest::cancelledRetriesDeliverNothingMore() {
    // Left alone, the platform's clock delivers again at +5 s and +10 s.
    SilentRetries run;
    QTRY_COMPARE(run.server.requests().size(), std::size_t(1));
    QTest::qWait(2'000); // as a person would, well inside the first delivery's 5 seconds

    QTest::mouseClick(part<QPushButton>(run.window, "cancelButton"), Qt::LeftButton);
    QVERIFY(!run.window.busy());

    QTest::qWait(12'000); // past when deliveries 2 and 3 would have gone
    QCOMPARE(run.server.connections(), std::size_t(1));
    // The cancelled run is kept as such, and nothing the worker might still have said
    // is added after it.
    QCOMPARE(part<QListWidget>(run.window, "historyList")->count(), 1);
    QVERIFY(part<QListWidget>(run.window, "historyList")
                ->item(0)
                ->text()
                .contains(QStringLiteral("已取消")));
    QCOMPARE(threadCount(), run.threadsBefore); // the worker ended and was joined
}

void AdvancedWindowTest::closingMidExchangeLeavesNoThreadBehind() {
    if (threadCount() < 0) {
        QSKIP("no /proc/self/task to count threads in");
    }
    SilentRetries run;
    QTRY_COMPARE(run.server.requests().size(), std::size_t(1));
    QCOMPARE(threadCount(), run.threadsBefore + 1); // the exchange's own

    run.fixture.window.reset();

    QCOMPARE(threadCount(), run.threadsBefore); // joined by the window's end, not later
    QTest::qWait(6'000);                        // past the first delivery's deadline
    QCOMPARE(run.server.connections(), std::size_t(1));
}

void AdvancedWindowTest::historyKeepsTheLastFiftyAndShowsThemAgain() {
    const auto server = vantrel::testing::platformServer();
    AdvancedFixture f(mainFields(*server));
    AdvancedWindow& w = f.open();
    const int sends = int(AdvancedWindow::kHistoryLength) + 1;
    for (int i = 1; i <= sends; ++i) {
        fieldCell(w, QStringLiteral("Content"))->setText(QString::number(i));
        QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);
    }
    QCOMPARE(part<QListWidget>(w, "historyList")->count(), int(AdvancedWindow::kHistoryLength));
    QCOMPARE(part<QListWidget>(w, "historyList")->currentRow(),
             part<QListWidget>(w, "historyList")->count() - 1); // the newest is shown
    QVERIFY(part<QPlainTextEdit>(w, "rawView")
                ->toPlainText()
                .contains(QStringLiteral("got: %1").arg(sends)));

    part<QListWidget>(w, "historyList")->setCurrentRow(0); // the oldest kept: the second send
    QVERIFY(
        part<QPlainTextEdit>(w, "rawView")->toPlainText().contains(QStringLiteral("got: 2]]>")));
    QVERIFY(part<QPlainTextEdit>(w, "rawView")
                ->toPlainText()
                .contains(QStringLiteral("<Content><![CDATA[2]]>")));
    QCOMPARE(bubbleText(part<vantrel::ui::ChatPreview>(w, "chatPreview")),
             QStringLiteral("got: 2"));
    QVERIFY(part<QLabel>(w, "historyMark")->isVisible());
    QVERIFY(part<QLabel>(w, "historyMark")->text().startsWith(QStringLiteral("历史记录：")));
    // The request pane still shows what 发送 sends: the form as it is now.
    QVERIFY(part<QPlainTextEdit>(w, "requestView")
                ->toPlainText()
                .contains(QStringLiteral("<Content><![CDATA[%1]]>").arg(sends)));

    QTest::mouseClick(part<QPushButton>(w, "clearHistoryButton"), Qt::LeftButton);
    QCOMPARE(part<QListWidget>(w, "historyList")->count(), 0);
    QVERIFY(part<QPlainTextEdit>(w, "rawView")->toPlainText().isEmpty());
    QVERIFY(!part<QLabel>(w, "historyMark")->isVisible());
    QTest::mouseClick(part<QPushButton>(w, "copyBodyButton"),
                      Qt::LeftButton); // nothing shown, nothing copied
    QCOMPARE(part<QLabel>(w, "statusLabel")->text(), QStringLiteral("没有可复制的回复正文"));
}

void AdvancedWindowTest::copiedCommandKeepsTheKeyOut() {
    const auto server = vantrel::testing::platformServer();
    AdvancedFixture f(mainFields(*server));
    AdvancedWindow& w = f.open();
    setMode(w, QStringLiteral("compat"));
    fieldCell(w, QStringLiteral("Content"))->setText(QStringLiteral("it's 你好"));
    part<QLineEdit>(w, "caFileEdit")->setText(QStringLiteral("/tmp/my ca.pem"));

    QTest::mouseClick(part<QPushButton>(w, "copyCommandButton"), Qt::LeftButton);

    const QString command = QGuiApplication::clipboard()->text();
    QVERIFY2(!command.contains(QString::fromLatin1(kTestAesKey)), qPrintable(command));
    QVERIFY2(!command.contains(QString::fromLatin1(kTestToken)), qPrintable(command));
    // Not even expanded by the shell into the arguments: vantrel-send reads the variables.
    QVERIFY(!command.contains(QStringLiteral("--aes-key")));
    QVERIFY(!command.contains(QStringLiteral("--token")));
    QVERIFY(command.contains(QStringLiteral("${VANTREL_TOKEN:?")));
    QVERIFY(command.contains(QStringLiteral("${VANTREL_AES_KEY:?")));
    QVERIFY(command.contains(QStringLiteral("--encrypt compat")));
    QVERIFY(command.contains(QStringLiteral("--field 'Content=it'\\''s 你好'")));
    QVERIFY(command.contains(QStringLiteral("--cacert '/tmp/my ca.pem'")));
    QVERIFY(part<QLabel>(w, "statusLabel")->text().contains(QStringLiteral("VANTREL_AES_KEY")));
    QVERIFY(!part<QLabel>(w, "statusLabel")->text().contains(QString::fromLatin1(kTestAesKey)));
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
    AdvancedWindow& w = f.open();
    setMode(w, mode);
    choose(*part<QComboBox>(w, "typeBox"), QStringLiteral("location"));
    fieldCell(w, QStringLiteral("Label"))->setText(QStringLiteral("it's \"here\" $HOME `x`"));
    fieldCell(w, QStringLiteral("Scale"))->setText(QStringLiteral("15"));
    if (editXml) {
        part<QCheckBox>(w, "editXmlBox")->setChecked(true);
        part<QPlainTextEdit>(w, "xmlEdit")
            ->setPlainText(
                part<QPlainTextEdit>(w, "xmlEdit")
                    ->toPlainText()
                    .replace(QStringLiteral("</xml>"),
                             QStringLiteral("<Extra><![CDATA[written]]></Extra></xml>")));
    }
    QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);
    const std::string fromWindow = seen->xml;
    QVERIFY(!fromWindow.empty());

    QTest::mouseClick(part<QPushButton>(w, "copyCommandButton"), Qt::LeftButton);
    const QString command = QGuiApplication::clipboard()->text();
    QTemporaryDir home;
    QProcess shell;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), QStringLiteral(VANTREL_SEND_DIR ":") +
                                                   environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("VANTREL_AES_KEY"), QString::fromLatin1(kTestAesKey));
    environment.insert(QStringLiteral("VANTREL_TOKEN"), QString::fromLatin1(kTestToken));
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
    AdvancedWindow& first = f.open();
    QCOMPARE(part<QComboBox>(first, "modeBox")->currentData().toString(),
             QStringLiteral("plain")); // nothing saved
    setMode(first, QStringLiteral("safe"));
    choose(*part<QComboBox>(first, "typeBox"), QStringLiteral("scancode_push"));
    part<QLineEdit>(first, "caFileEdit")->setText(QStringLiteral("/etc/ssl/dev-ca.pem"));
    part<QLineEdit>(first, "apiAppIdEdit")->setText(QStringLiteral("wxapi0123456789ab"));
    part<QLineEdit>(first, "apiSecretEdit")->setText(QStringLiteral("api-secret"));
    part<QLineEdit>(first, "apiStateEdit")->setText(QStringLiteral("/tmp/api.db"));
    first.close();
    QVERIFY(!first.isVisible());

    const std::string saved = readFile(f.settingsFile);
    QVERIFY2(saved.starts_with(mainSection + other), saved.c_str());
    QVERIFY(saved.find("[Advanced]") != std::string::npos);

    AdvancedWindow& second = f.open();
    QCOMPARE(part<QComboBox>(second, "modeBox")->currentData().toString(), QStringLiteral("safe"));
    QCOMPARE(part<QLineEdit>(second, "aesKeyEdit")->text(), QString::fromLatin1(kTestAesKey));
    QCOMPARE(part<QLineEdit>(second, "aesKeyEdit")->echoMode(), QLineEdit::Password);
    QCOMPARE(part<QLineEdit>(second, "appIdEdit")->text(), QString::fromLatin1(kTestAppId));
    QCOMPARE(part<QLineEdit>(second, "caFileEdit")->text(), QStringLiteral("/etc/ssl/dev-ca.pem"));
    QCOMPARE(part<QComboBox>(second, "typeBox")->currentData().toString(),
             QStringLiteral("scancode_push"));
    QCOMPARE(part<QLineEdit>(second, "apiAppIdEdit")->text(), QStringLiteral("wxapi0123456789ab"));
    QCOMPARE(part<QLineEdit>(second, "apiSecretEdit")->text(), QStringLiteral("api-secret"));
    QCOMPARE(part<QLineEdit>(second, "apiSecretEdit")->echoMode(), QLineEdit::Password);
    QCOMPARE(part<QLineEdit>(second, "apiStateEdit")->text(), QStringLiteral("/tmp/api.db"));
    QVERIFY(
        !part<vantrel::ui::ApiPanel>(second, "apiPanel")->running()); // saved fields start nothing
}

void AdvancedWindowTest::badInputIsSaidAndNothingIsSent() {
    const auto server = vantrel::testing::platformServer();
    AdvancedFixture f(mainFields(*server));
    AdvancedWindow& w = f.open();
    choose(*part<QComboBox>(w, "modeBox"), QStringLiteral("safe"));
    part<QLineEdit>(w, "aesKeyEdit")->setText(QStringLiteral("short"));
    QVERIFY(part<QPlainTextEdit>(w, "requestView")
                ->toPlainText()
                .startsWith(QStringLiteral("无法生成请求：EncodingAESKey")));

    QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);

    QVERIFY(!w.busy());
    QVERIFY(part<QLabel>(w, "statusLabel")
                ->text()
                .startsWith(QStringLiteral("未发送：EncodingAESKey")));
    QCOMPARE(server->connections(), std::size_t(0));
    // The group headings of the type list cannot be chosen.
    QVERIFY(part<QComboBox>(w, "typeBox")->findText(QStringLiteral("—— 事件 ——")) >= 0);
}

void AdvancedWindowTest::bubbleShowsTheWholeTextAtEverySize_data() {
    QTest::addColumn<QString>("content");
    QTest::newRow("menu key") << QStringLiteral("菜单:V1001_TODAY_MUSIC");
    // 200 characters: sentences, then one word longer than any bubble.
    QTest::newRow("200 characters")
        << QStringLiteral("今天的歌单已经更新，点开看看吧。").repeated(8) +
               QStringLiteral("x").repeated(72);
}

void AdvancedWindowTest::bubbleShowsTheWholeTextAtEverySize() {
    QFETCH(QString, content);
    const auto server = vantrel::testing::platformServer();
    AdvancedFixture f(mainFields(*server));
    AdvancedWindow& w = f.open();
    fieldCell(w, QStringLiteral("Content"))->setText(content);
    QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);
    part<QTabWidget>(w, "resultTabs")
        ->setCurrentWidget(part<vantrel::ui::ConversationPane>(w, "conversationPane"));

    for (const QSize size : {w.minimumSize(), AdvancedWindow::kDefaultSize}) {
        w.resize(size);
        QCoreApplication::processEvents();
        const auto* bubble = part<vantrel::ui::ChatPreview>(w, "chatPreview")
                                 ->findChild<QTextEdit*>(QStringLiteral("chatBubble"));
        QVERIFY(bubble != nullptr);
        QCOMPARE(bubble->toPlainText(), QStringLiteral("got: ") + content);
        // Every line of the layout it paints lies inside what it shows.
        const QRect shown = bubble->viewport()->rect();
        const QTextDocument* document = bubble->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            const QPointF origin = document->documentLayout()->blockBoundingRect(block).topLeft();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QRectF line = layout->lineAt(i).naturalTextRect().translated(origin);
                QVERIFY2(QRectF(shown).contains(line),
                         qPrintable(QStringLiteral("line %1 outside at %2x%3")
                                        .arg(i)
                                        .arg(size.width())
                                        .arg(size.height())));
            }
        }
        // And the bubble itself inside the chat's visible width.
        const auto* chat = part<vantrel::ui::ChatPreview>(w, "chatPreview")
                               ->findChild<QScrollArea*>(QStringLiteral("chatScroll"));
        QVERIFY(bubble->mapTo(chat->viewport(), QPoint(bubble->width(), 0)).x() <=
                chat->viewport()->width());
    }
}

void AdvancedWindowTest::nothingIsClippedFromTheMinimumSizeUp() {
    AdvancedFixture f;
    AdvancedWindow& w = f.open();
    for (const QSize size : {w.minimumSize(), AdvancedWindow::kDefaultSize}) {
        w.resize(size);
        QCoreApplication::processEvents();
        QCOMPARE(w.size(), size);
        for (QWidget* control : w.findChildren<QWidget*>()) {
            const bool input = qobject_cast<QLineEdit*>(control) ||
                               qobject_cast<QComboBox*>(control) ||
                               qobject_cast<QAbstractButton*>(control);
            if (input && control->isVisible()) {
                QVERIFY2(control->height() >= control->minimumSizeHint().height() &&
                             control->width() >= control->minimumSizeHint().width(),
                         qPrintable(control->objectName()));
            }
        }
        for (QWidget* pane : std::initializer_list<QWidget*>{
                 part<QPlainTextEdit>(w, "requestView"), part<QTabWidget>(w, "resultTabs"),
                 part<QListWidget>(w, "historyList"), part<QPlainTextEdit>(w, "xmlEdit"),
                 part<QTableWidget>(w, "fieldTable")}) {
            QVERIFY2(pane->height() >= pane->minimumHeight(), qPrintable(pane->objectName()));
        }
        // Each type's elements, every row whole in the table.
        for (int i = 0; i < part<QComboBox>(w, "typeBox")->count(); ++i) {
            if (!part<QComboBox>(w, "typeBox")->itemData(i).isValid()) {
                continue; // a heading
            }
            part<QComboBox>(w, "typeBox")->setCurrentIndex(i);
            const int last = part<QTableWidget>(w, "fieldTable")->rowCount() - 1;
            const QRect row =
                part<QTableWidget>(w, "fieldTable")
                    ->visualRect(part<QTableWidget>(w, "fieldTable")->model()->index(last, 1));
            QVERIFY2(row.isValid() &&
                         row.bottom() < part<QTableWidget>(w, "fieldTable")->viewport()->height(),
                     qPrintable(part<QComboBox>(w, "typeBox")->itemData(i).toString()));
        }
    }
}

void AdvancedWindowTest::keyboardSendsClosesAndLeavesTheTable() {
    const auto server = vantrel::testing::platformServer();
    AdvancedFixture f(mainFields(*server));
    AdvancedWindow& w = f.open();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));

    part<QTableWidget>(w, "fieldTable")->setFocus();
    QTest::keyClick(part<QTableWidget>(w, "fieldTable"), Qt::Key_Tab);
    QVERIFY2(!part<QTableWidget>(w, "fieldTable")->hasFocus(), "Tab stays in the table");

    QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(part<QListWidget>(w, "historyList")->count() == 1 && !w.busy(),
                             kExchangeWait);
    QCOMPARE(server->requests().size(), std::size_t(1));

    // Each action has its letter.
    for (QPushButton* action :
         {part<QPushButton>(w, "sendButton"), part<QPushButton>(w, "verifyButton"),
          part<QPushButton>(w, "probeButton"), part<QPushButton>(w, "retryButton"),
          part<QPushButton>(w, "cancelButton")}) {
        QVERIFY2(action->text().contains(u'&'), qPrintable(action->objectName()));
    }

    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

namespace {

// The texts of the context menu `field` opens, the menu closed again at once.
QStringList contextMenuTexts(QWidget* field) {
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            for (const QAction* action : popup->actions()) {
                texts << action->text();
            }
            popup->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                            field->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(field, &event);
    // Qt's own fields open their menu without waiting for it.
    for (int tries = 0; tries < 100 && texts.isEmpty(); ++tries) {
        QTest::qWait(20);
    }
    return texts;
}

} // namespace

void AdvancedWindowTest::textFieldMenusAreChineseOnlyInThisWindow() {
    AdvancedFixture f(mainFields(*vantrel::testing::platformServer()));
    AdvancedWindow& w = f.open();
    part<QLineEdit>(w, "urlEdit")->setText(QStringLiteral("http://127.0.0.1:9/wx"));
    part<QLineEdit>(w, "urlEdit")->selectAll();
    const auto inWindow = contextMenuTexts(part<QLineEdit>(w, "urlEdit")).join(u'|');
    QVERIFY2(inWindow.contains(QStringLiteral("复制")), qPrintable(inWindow));
    QVERIFY2(!inWindow.contains(QStringLiteral("Copy")), qPrintable(inWindow));
    const auto inText = contextMenuTexts(part<QPlainTextEdit>(w, "xmlEdit")->viewport()).join(u'|');
    QVERIFY2(inText.contains(QStringLiteral("全选")), qPrintable(inText));

    // A field of another window keeps Qt's own words: the program does not install Qt's
    // catalogue for every window.
    QLineEdit elsewhere;
    elsewhere.setText(QStringLiteral("x"));
    elsewhere.show();
    const auto outside = contextMenuTexts(&elsewhere).join(u'|');
    QVERIFY2(outside.contains(QStringLiteral("Copy")), qPrintable(outside));
}

void AdvancedWindowTest::everyControlIsNamedForScreenReaders() {
    AdvancedFixture f;
    AdvancedWindow& w = f.open();
    // A field on a form row is named by the row's label.
    int rows = 0;
    for (const QFormLayout* form : w.findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            const auto* label =
                qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
            QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            QWidget* control =
                field->widget() != nullptr ? field->widget() : field->layout()->itemAt(0)->widget();
            QCOMPARE(control->accessibleName(), label->text());
            ++rows;
        }
    }
    QVERIFY(rows >= 9);
    // And every other control has a name of its own or its caption.
    for (QWidget* control : w.findChildren<QWidget*>()) {
        const bool named = !control->accessibleName().isEmpty();
        if (control->objectName().isEmpty()) {
            continue; // Qt's own parts of a control, such as a table's corner button
        }
        if (const auto* button = qobject_cast<QAbstractButton*>(control)) {
            QVERIFY2(named || !button->text().isEmpty(), qPrintable(button->objectName()));
        } else if (qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) ||
                   qobject_cast<QPlainTextEdit*>(control) || qobject_cast<QTableWidget*>(control) ||
                   qobject_cast<QListWidget*>(control) || qobject_cast<QTabWidget*>(control)) {
            if (control->parentWidget() != nullptr &&
                qobject_cast<QComboBox*>(control->parentWidget()) != nullptr) {
                continue; // a combo box's own line edit
            }
            QVERIFY2(named, qPrintable(control->objectName()));
        }
    }
}

void AdvancedWindowTest::failuresAreWordedInChinese_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("reply not decrypted") << "decrypt";
    QTest::newRow("connection refused") << "refused";
    QTest::newRow("certificate not trusted") << "certificate";
}

void AdvancedWindowTest::failuresAreWordedInChinese() {
    QFETCH(QString, failure);
    const auto certificates = vantrel::testing::makeTestCertificates("localhost");
    vantrel::testing::TlsLoopbackServer tls(certificates, httpReply("200 OK", "success"));
    const auto spoiling = vantrel::testing::platformServer(Spoil::WrongToken);
    MainWindowFields fields = mainFields(*spoiling);
    if (failure == "refused") {
        LoopbackServer gone([](LoopbackConnection&) {});
        fields.url = QString::fromStdString(gone.url("/wx"));
    } // closed again here: nothing listens on its port
    if (failure == "certificate") {
        fields.url = QString::fromStdString(tls.url("localhost", "/wx"));
    }
    AdvancedFixture f(fields);
    AdvancedWindow& w = f.open();
    setMode(w, QStringLiteral("safe"));

    QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);

    // Names of the protocol (AppID, MsgSignature, CA, PEM) are written as the platform
    // writes them; no English sentence is left, not a word of one.
    const QRegularExpression english(QStringLiteral("\\b[a-z]{2,}\\b"));
    for (const QPlainTextEdit* tab :
         {part<QPlainTextEdit>(w, "checkView"), part<QPlainTextEdit>(w, "decryptedView")}) {
        const QString text = tab->toPlainText();
        QVERIFY2(!text.isEmpty() && !english.match(text).hasMatch(), qPrintable(text));
    }
    // A reply that did not open is not judged as if it were empty.
    QVERIFY2(
        !part<QPlainTextEdit>(w, "checkView")->toPlainText().contains(QStringLiteral("ToUserName")),
        qPrintable(part<QPlainTextEdit>(w, "checkView")->toPlainText()));
    QVERIFY(bubbleText(part<vantrel::ui::ChatPreview>(w, "chatPreview")).isEmpty());
    const auto notes = labelsNamed(part<vantrel::ui::ChatPreview>(w, "chatPreview"), "chatNote");
    QVERIFY(notes.isEmpty() || !notes[0]->text().endsWith(QStringLiteral("：")));
}

void AdvancedWindowTest::replyBodyIsSavedAsItCame() {
    const std::string body =
        "<xml><MsgType><![CDATA[text]]></MsgType>\r\n<Content>你好</Content></xml>";
    LoopbackServer server([body](LoopbackConnection& connection) {
        connection.readRequest();
        connection.send(httpReply("200 OK", body));
    });
    AdvancedFixture f(mainFields(server));
    AdvancedWindow& w = f.open();
    QTest::mouseClick(part<QPushButton>(w, "sendButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kExchangeWait);

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("reply.xml"));
    QVERIFY(w.saveReplyBody(file));
    QCOMPARE(readFile(file.toStdString()), body);
    QVERIFY(!w.saveReplyBody(folder.filePath(QStringLiteral("no/such/folder/reply.xml"))));
    QVERIFY(
        part<QLabel>(w, "statusLabel")->text().startsWith(QStringLiteral("回复正文未能保存：")));

    QTest::mouseClick(part<QPushButton>(w, "copyBodyButton"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(body));
}

void AdvancedWindowTest::historyLinesNameActionAndMode_data() {
    using vantrel::platform::EncryptionMode;
    using vantrel::ui::AdvancedAction;
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("line"); // after the time
    QTest::newRow("handshake: no push type")
        << int(AdvancedAction::VerifyUrl) << int(EncryptionMode::Safe) << false
        << "验证 URL  安全模式  无回复  ✗";
    QTest::newRow("retries, compat")
        << int(AdvancedAction::SimulateRetries) << int(EncryptionMode::Compat) << false
        << "模拟重试  兼容模式  click  无回复  ✗";
    QTest::newRow("cancelled") << int(AdvancedAction::ProbeForgery) << int(EncryptionMode::Plain)
                               << true << "伪造签名探测  明文模式  click  已取消  ✗";
}

void AdvancedWindowTest::historyLinesNameActionAndMode() {
    QFETCH(int, action);
    QFETCH(int, mode);
    QFETCH(bool, cancelled);
    QFETCH(QString, line);
    vantrel::ui::HistoryEntry entry;
    entry.cancelled = cancelled;
    entry.record.order.action = static_cast<vantrel::ui::AdvancedAction>(action);
    entry.record.order.encryption.mode = static_cast<vantrel::platform::EncryptionMode>(mode);
    entry.record.order.typeId = "click";
    if (!cancelled) {
        entry.record.deliveries.push_back({}); // no reply came
    }
    const QString title = vantrel::ui::historyTitle(entry);
    QVERIFY2(title.endsWith(QStringLiteral("  ") + line), qPrintable(title));
}

QTEST_MAIN(AdvancedWindowTest)
#include "advanced_window_test.moc"
