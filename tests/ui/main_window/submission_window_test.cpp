// The submit button end to end: the window's fields and preview go out through the
// real client to a loopback server, and the result area and focus show the outcome.

#include "window_fixture.h"

#include "loopback_server.h"
#include "message/notices.h"
#include "message/system_text.h"
#include "settings/stored_fields.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

using vantrel::testing::LoopbackConnection;
using vantrel::testing::LoopbackServer;
using vantrel::testing::RefusingPort;
using vantrel::testing::sys;
using vantrel::testing::WindowFixture;

namespace {

std::string ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A notice block as the result area shows it after `before`.
std::string noticeAfter(const std::string& before, std::string_view utf8Notice) {
    const std::string opening = before.empty() ? " \r\n" : before + "\r\n \r\n";
    const std::string closing = before.empty() ? "\r\n \r\n" : "\r\n ";
    return opening + vantrel::notices::separatorLine() + "\r\n" +
           vantrel::systemFromUtf8(utf8Notice) + closing;
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

class SubmissionWindowTest : public QObject {
    Q_OBJECT
private slots:
    void replyIsShownAndTheRecomposedPreviewIsSent();
    void protocolFailureShowsTheBodyAndANotice();
    void refusedConnectionSaysSo();
    void missingKeywordStopsAndFocusesTheContent();
    void missingLocationYFocusesLocationX();
    void closeDuringTheExchangeWaitsForItsEnd();
    void anExchangeThatThrowsGetsTheStandardErrorBox();
};

void SubmissionWindowTest::replyIsShownAndTheRecomposedPreviewIsSent() {
    LoopbackServer server = LoopbackServer::replying(ok("<xml>回复 ok</xml>"));
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    w.Edit1->setText(qs(server.url("/wx")));
    w.Edit2->setText(QStringLiteral("tk"));
    w.Edit5->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(w.Edit5->hasFocus());
    w.Edit5->setText(QStringLiteral("你好")); // pasted: only leaving the field shows it
    vantrel::ui::setMemoText(*w.Memo2, "previous result");

    QTest::mouseClick(w.Button1, Qt::LeftButton);

    QCOMPARE(f.result(), sys("<xml>回复 ok</xml>"));
    const auto requests = server.requests();
    QCOMPARE(requests.size(), std::size_t(1));
    QVERIFY(requests[0].starts_with("POST /wx?token=tk HTTP/1.0\r\n"));
    const std::string preview = f.preview();
    QVERIFY(preview.find(sys("<Content><![CDATA[你好]]></Content>\r\n")) != std::string::npos);
    QVERIFY(requests[0].ends_with("\r\n\r\n" + preview)); // the preview, CR LF and all
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Button1));
}

void SubmissionWindowTest::protocolFailureShowsTheBodyAndANotice() {
    LoopbackServer server = LoopbackServer::replying(
        "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 11\r\n\r\nstack trace");
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    w.Edit1->setText(qs(server.url("/wx")));
    QTest::mouseClick(w.RadioButton3, Qt::LeftButton); // subscribe: nothing to test

    QTest::mouseClick(w.Button1, Qt::LeftButton);

    QCOMPARE(f.result(), noticeAfter("stack trace", vantrel::notices::kServerError));
}

void SubmissionWindowTest::refusedConnectionSaysSo() {
    RefusingPort closed;
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    w.Edit1->setText(QStringLiteral("http://127.0.0.1:%1/wx").arg(closed.port()));
    w.Edit5->setText(QStringLiteral("kw"));

    QTest::mouseClick(w.Button1, Qt::LeftButton);

    QCOMPARE(f.result(), noticeAfter("", vantrel::notices::transportFailure(
                                             vantrel::net::TransportError::ConnectionRefused)));
    QVERIFY(w.Memo2->toPlainText().contains(QStringLiteral("连接被拒绝")));
}

void SubmissionWindowTest::missingKeywordStopsAndFocusesTheContent() {
    LoopbackServer server = LoopbackServer::replying(ok("never"));
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    w.Edit1->setText(qs(server.url("/wx")));
    vantrel::ui::setMemoText(*w.Memo2, "previous result");

    QTest::mouseClick(w.Button1, Qt::LeftButton);

    QCOMPARE(f.result(), noticeAfter("", vantrel::notices::kKeywordMissing));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Edit5));
    QCOMPARE(server.connections(), std::size_t(0));
}

void SubmissionWindowTest::missingLocationYFocusesLocationX() {
    LoopbackServer server = LoopbackServer::replying(ok("never"));
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    w.Edit1->setText(qs(server.url("/wx")));
    QTest::mouseClick(w.RadioButton6, Qt::LeftButton);
    w.Edit6->setText(QStringLiteral("23.1"));

    QTest::mouseClick(w.Button1, Qt::LeftButton);

    QCOMPARE(f.result(), noticeAfter("", vantrel::notices::kLocationMissing));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Edit6));
    QCOMPARE(server.connections(), std::size_t(0));
}

void SubmissionWindowTest::closeDuringTheExchangeWaitsForItsEnd() {
    std::atomic<bool> requestArrived{false};
    std::atomic<bool> replyReleased{false};
    LoopbackServer server([&](LoopbackConnection& connection) {
        connection.readRequest();
        requestArrived = true;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!replyReleased && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        connection.send(ok("late reply"));
        connection.close();
    });
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    w.Edit1->setText(qs(server.url("/wx")));
    w.Edit5->setText(QStringLiteral("kw"));

    // Runs inside the wait: the window still handles events other than input.
    bool closedDuringExchange = true;
    bool visibleDuringExchange = false;
    QTimer during;
    during.setInterval(1);
    connect(&during, &QTimer::timeout, this, [&] {
        if (requestArrived && !replyReleased) {
            closedDuringExchange = w.close();
            visibleDuringExchange = w.isVisible();
            replyReleased = true;
        }
    });
    during.start();

    QTest::mouseClick(w.Button1, Qt::LeftButton);
    during.stop();

    QVERIFY(replyReleased);
    QVERIFY(!closedDuringExchange);
    QVERIFY(visibleDuringExchange);
    QCOMPARE(f.result(), std::string("late reply")); // the exchange ended normally
    QTRY_VERIFY(!w.isVisible());                     // then the close ran, and saved
    QCOMPARE(vantrel::settings::loadStoredFields(f.settingsFile).msg, std::string("kw"));
}

void SubmissionWindowTest::anExchangeThatThrowsGetsTheStandardErrorBox() {
    LoopbackServer server = LoopbackServer::replying(ok("unread"));
    WindowFixture f;
    QVERIFY(f.showAndActivate());
    TForm1& w = *f.window;
    w.Edit1->setText(qs(server.url("/wx")));
    w.Edit5->setText(QStringLiteral("kw"));
    vantrel::ui::setMemoText(*w.Memo2, "previous result");
    // The client's runner throws, as a failure rethrown from its worker would.
    w.IdHTTP1.setRunner([](const vantrel::net::HttpClient::Work&) {
        throw std::runtime_error("exchange broke down");
    });

    QTest::mouseClick(w.Button1, Qt::LeftButton);

    QCOMPARE(f.boxes.size(), std::size_t(1));
    const vantrel::ui::MessageBoxSpec& box = f.boxes.front();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.owner, static_cast<QWidget*>(&w));
    QCOMPARE(box.text, QStringLiteral("exchange broke down."));
    QCOMPARE(f.result(), std::string()); // cleared before the exchange, nothing after
    QVERIFY(w.isVisible());
}

QTEST_MAIN(SubmissionWindowTest)
#include "submission_window_test.moc"
