// The website label, its banner and the side buttons, on the real window. The maker's
// site is stood in for by a loopback server; no test resolves or contacts its host.

#include "widget_part.h"
#include "window_fixture.h"

#include "loopback_server.h"
#include "tests/ui/banner/test_jpegs.h"
#include "ui/advanced/advanced_window.h"

#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

using vantrel::testing::LoopbackConnection;
using vantrel::testing::LoopbackServer;
using vantrel::testing::Rgb;
using vantrel::testing::sys;
using vantrel::testing::WindowFixture;

using vantrel::testing::part;

namespace {

constexpr const char* kBannerPath = "/images/tiaoshiguanggao.jpg";

std::string reply(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Answers the n-th request (counted from 0) with answers(n).
std::unique_ptr<LoopbackServer> serving(std::function<std::string(std::size_t)> answers) {
    auto count = std::make_shared<std::atomic<std::size_t>>(0);
    return std::make_unique<LoopbackServer>(
        [answers = std::move(answers), count](LoopbackConnection& connection) {
            connection.readRequest();
            connection.send(answers((*count)++));
            connection.close();
        });
}

TForm1Links bannerOn(const LoopbackServer& server) {
    TForm1Links links = productionLinks();
    links.banner = server.url(kBannerPath);
    return links;
}

void pointerEnters(QWidget* label) {
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(label, &enter);
}

void pointerLeaves(QWidget* label) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
}

bool near(QColor seen, Rgb expected) {
    const int tolerance = 24; // JPEG is lossy
    return std::abs(seen.red() - expected.r) <= tolerance &&
           std::abs(seen.green() - expected.g) <= tolerance &&
           std::abs(seen.blue() - expected.b) <= tolerance;
}

QImage shownBanner(const TForm1& w) {
    return w.Image1->pixmap().toImage();
}

} // namespace

class SideCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void hoverFetchesAndShowsTheBannerStretched();
    void everyEntryFetchesAgain();
    void failuresKeepThePreviousBannerSilently();
    void unreachableSiteShowsThePanelsOwnCaption();
    void bannerGetCarriesTheSubmissionsRequestValues();
    void entryDuringASubmissionFetchesAfterIt();
    void boxesShowTheirTextsExactly();
    void advancedButtonOpensOneAdvancedWindow();
    void linksOpenExactlyTheirAddresses();
};

void SideCommandsTest::hoverFetchesAndShowsTheBannerStretched() {
    const std::string jpeg = vantrel::testing::quadrantJpeg(64, 32);
    auto server = serving([&](std::size_t) { return reply("200 OK", jpeg); });
    WindowFixture f(bannerOn(*server));
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;

    pointerEnters(w.Label6);

    const auto requests = server->requests();
    QCOMPARE(requests.size(), std::size_t(1));
    QVERIFY(requests[0].starts_with("GET /images/tiaoshiguanggao.jpg HTTP/1.1\r\n"));
    QVERIFY(requests[0].find("\r\nAccept: text/html, */*\r\n") != std::string::npos);
    QVERIFY(w.Panel1->isVisible());
    QCOMPARE(w.Panel1->geometry(), QRect(5, 220, 500, 270));
    QCOMPARE(shownBanner(w).size(), QSize(64, 32));

    // Stretched over the whole inner area, aspect ratio not kept.
    QCOMPARE(w.Image1->geometry(), QRect(1, 1, 498, 268));
    const QImage drawn = w.Image1->grab().toImage();
    QCOMPARE(drawn.size(), QSize(498, 268));
    QVERIFY(near(drawn.pixelColor(4, 4), vantrel::testing::kTopLeft));
    QVERIFY(near(drawn.pixelColor(493, 4), vantrel::testing::kTopRight));
    QVERIFY(near(drawn.pixelColor(4, 263), vantrel::testing::kBottomLeft));
    QVERIFY(near(drawn.pixelColor(493, 263), vantrel::testing::kBottomRight));

    pointerLeaves(w.Label6);
    QVERIFY(!w.Panel1->isVisible());
    QVERIFY(!shownBanner(w).isNull()); // hiding does not clear it
    QVERIFY(f.boxes.empty());
}

void SideCommandsTest::everyEntryFetchesAgain() {
    const std::string jpeg = vantrel::testing::quadrantJpeg(16, 16);
    auto server = serving([&](std::size_t) { return reply("200 OK", jpeg); });
    WindowFixture f(bannerOn(*server));
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;

    pointerEnters(w.Label6);
    pointerLeaves(w.Label6);
    pointerEnters(w.Label6);

    QCOMPARE(server->requests().size(), std::size_t(2)); // no cache
    QVERIFY(w.Panel1->isVisible());
}

void SideCommandsTest::failuresKeepThePreviousBannerSilently() {
    const std::string good = vantrel::testing::quadrantJpeg(40, 20);
    const vantrel::testing::ScanSpan scan = vantrel::testing::scanSpan(good);
    const std::string damaged = good.substr(0, scan.begin + (scan.end - scan.begin) / 2);
    const std::string other = vantrel::testing::quadrantJpeg(8, 8);
    const std::vector<std::string> answers = {
        reply("200 OK", good),
        reply("404 Not Found", other), // a picture, but not a reply
        reply("200 OK", "<html>not a picture</html>"),
        reply("200 OK", damaged),
        reply("200 OK", ""),
    };
    auto server = serving([&](std::size_t n) { return answers.at(n); });
    WindowFixture f(bannerOn(*server));
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;

    pointerEnters(w.Label6);
    const QImage first = shownBanner(w);
    QCOMPARE(first.size(), QSize(40, 20));

    for (std::size_t n = 1; n <= answers.size(); ++n) {
        if (n == answers.size()) {
            server.reset(); // the site is down: nothing listens any more
        }
        pointerLeaves(w.Label6);
        pointerEnters(w.Label6);
        QVERIFY2(w.Panel1->isVisible(), std::to_string(n).c_str());
        QVERIFY2(shownBanner(w) == first, std::to_string(n).c_str());
    }
    QVERIFY(f.boxes.empty());
}

void SideCommandsTest::unreachableSiteShowsThePanelsOwnCaption() {
    vantrel::testing::RefusingPort down;
    TForm1Links links = productionLinks();
    links.banner = "http://127.0.0.1:" + std::to_string(down.port()) + kBannerPath;
    WindowFixture f(links);
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;

    pointerEnters(w.Label6);

    QVERIFY(w.Panel1->isVisible());
    QVERIFY(w.Image1->pixmap().isNull());
    QCOMPARE(w.Panel1->text(), QStringLiteral("vantrel  vantrel.example"));
    QVERIFY(f.boxes.empty());
}

void SideCommandsTest::bannerGetCarriesTheSubmissionsRequestValues() {
    const std::string jpeg = vantrel::testing::quadrantJpeg(16, 16);
    auto server = serving(
        [&](std::size_t n) { return n == 0 ? reply("200 OK", "ok") : reply("200 OK", jpeg); });
    WindowFixture f(bannerOn(*server));
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    w.Edit1->setText(QString::fromStdString(server->url("/wx")));
    w.Edit5->setText(QStringLiteral("kw"));
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QCOMPARE(f.result(), std::string("ok"));

    pointerEnters(w.Label6);

    const auto requests = server->requests();
    QCOMPARE(requests.size(), std::size_t(2));
    const std::string& get = requests[1];
    QVERIFY(get.starts_with("GET /images/tiaoshiguanggao.jpg HTTP/1.1\r\n"));
    for (const char* header :
         {"\r\nAccept: text/javascript\r\n", "\r\nContent-Type: application/xml\r\n",
          "\r\nContent-Encoding: utf-8\r\n", "\r\nConnection: keep-alive\r\n"}) {
        QVERIFY2(get.find(header) != std::string::npos, header);
    }
    QVERIFY(!shownBanner(w).isNull());
}

void SideCommandsTest::entryDuringASubmissionFetchesAfterIt() {
    const std::string jpeg = vantrel::testing::quadrantJpeg(16, 16);
    std::atomic<bool> postArrived{false};
    std::atomic<bool> postReleased{false};
    auto count = std::make_shared<std::atomic<std::size_t>>(0);
    LoopbackServer server([&](LoopbackConnection& connection) {
        connection.readRequest();
        if ((*count)++ == 0) {
            postArrived = true;
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!postReleased && std::chrono::steady_clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            connection.send(reply("200 OK", "ok"));
        } else {
            connection.send(reply("200 OK", jpeg));
        }
        connection.close();
    });
    WindowFixture f(bannerOn(server));
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    w.Edit1->setText(QString::fromStdString(server.url("/wx")));
    w.Edit5->setText(QStringLiteral("kw"));

    bool shownDuringExchange = true;
    QTimer during;
    during.setInterval(1);
    connect(&during, &QTimer::timeout, this, [&] {
        if (postArrived && !postReleased) {
            w.Label6->setAttribute(Qt::WA_UnderMouse, true); // as the toolkit marks it
            pointerEnters(w.Label6);
            shownDuringExchange = w.Panel1->isVisible();
            postReleased = true;
        }
    });
    during.start();
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    during.stop();

    QVERIFY(postReleased);
    QVERIFY(!shownDuringExchange);
    QCOMPARE(server.requests().size(), std::size_t(1)); // no GET in the middle of the POST
    QTRY_VERIFY(w.Panel1->isVisible());
    QCOMPARE(server.requests().size(), std::size_t(2));
    QVERIFY(server.requests()[1].starts_with("GET "));
}

void SideCommandsTest::boxesShowTheirTextsExactly() {
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;

    QTest::mouseClick(w.Button6, Qt::LeftButton);

    QCOMPARE(f.boxes.size(), std::size_t(1));
    const vantrel::ui::MessageBoxSpec& about = f.boxes[0];
    QCOMPARE(about.caption, QStringLiteral("关于软件版本"));
    QCOMPARE(about.text,
             QStringLiteral("软件名称：vantrel微信/QQ公众号调试工具\r\n"
                            "软件版本：V1.0\r\n"
                            "应用范围：QQ公众号、微信公众号，具备开通开发者选项的均可适用，"
                            "方便在电脑系统上直接调试开发。\r\n"
                            "技术支持：vantrel 开发团队\r\n"
                            "版权所有：vantrel\r\n"));
    for (const auto& box : f.boxes) {
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.owner, static_cast<QWidget*>(&w));
    }
    QVERIFY(f.opened.empty());
}

void SideCommandsTest::advancedButtonOpensOneAdvancedWindow() {
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    const auto advancedWindow = [&w] { return w.findChild<AdvancedWindow*>(); };
    QVERIFY(advancedWindow() == nullptr); // never built at start-up
    w.Edit1->setText(QStringLiteral("http://127.0.0.1:9/wx"));
    w.Edit2->setText(QStringLiteral("tok"));
    w.Edit3->setText(QStringLiteral("oFollower"));
    w.Edit4->setText(QStringLiteral("gh_account"));

    QTest::mouseClick(w.Button4, Qt::LeftButton);

    QVERIFY(f.boxes.empty()); // no notice any more
    AdvancedWindow* advanced = advancedWindow();
    QVERIFY(advanced != nullptr);
    QVERIFY(advanced->isVisible());
    QVERIFY(advanced->isWindow());
    QCOMPARE(advanced->windowModality(), Qt::NonModal);
    QCOMPARE(part<QLineEdit>(*advanced, "urlEdit")->text(),
             QStringLiteral("http://127.0.0.1:9/wx"));
    QCOMPARE(part<QLineEdit>(*advanced, "tokenEdit")->text(), QStringLiteral("tok"));
    QCOMPARE(part<QLineEdit>(*advanced, "followerEdit")->text(), QStringLiteral("oFollower"));
    QCOMPARE(part<QLineEdit>(*advanced, "accountEdit")->text(), QStringLiteral("gh_account"));

    // Closing hides it; the next click shows the same window with the main window's
    // fields as they are now.
    advanced->close();
    QVERIFY(!advanced->isVisible());
    w.Edit2->setText(QStringLiteral("tok2"));
    QTest::mouseClick(w.Button4, Qt::LeftButton);
    QCOMPARE(advancedWindow(), advanced);
    QCOMPARE(w.findChildren<AdvancedWindow*>().size(), 1);
    QVERIFY(advanced->isVisible());
    QCOMPARE(part<QLineEdit>(*advanced, "tokenEdit")->text(), QStringLiteral("tok2"));
    QVERIFY(w.isVisible()); // the main window stays as it was
}

void SideCommandsTest::linksOpenExactlyTheirAddresses() {
    WindowFixture f; // the production addresses; the opener only records them
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;

    QTest::mouseClick(w.Label6, Qt::LeftButton);
    QCOMPARE(f.opened, std::vector<std::string>{"http://vantrel.example"});
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    QCOMPARE(f.opened.back(), std::string("http://vantrel.example/web/Api.do"));
    QTest::mouseClick(w.Button5, Qt::LeftButton);
    const QString group = QString::fromStdString(f.opened.back());
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^http://shang\\.qq\\.com/wpa/qunwpa\\?idkey=[0-9a-f]{64}$"))
                 .match(group)
                 .hasMatch(),
             qPrintable(group));
    QCOMPARE(f.opened.size(), std::size_t(3));
    // The banner comes from the same site (fetched only from 127.0.0.1 in these tests).
    QCOMPARE(productionLinks().banner,
             std::string("http://vantrel.example/images/tiaoshiguanggao.jpg"));

    // A press that ends outside the label is no click.
    QTest::mousePress(w.Label6, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseRelease(w.Label6, Qt::LeftButton, {}, QPoint(-20, 2));
    QCOMPARE(f.opened.size(), std::size_t(3));
    QVERIFY(f.boxes.empty());
}

QTEST_MAIN(SideCommandsTest)
#include "side_commands_test.moc"
