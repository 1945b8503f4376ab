// The wait looks at its exchange only when woken (never on a timer), and the guard puts
// off closes and hovers until the last exchange has ended and its handler returned.

#include "ui/wait/exchange_guard.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using vantrel::ui::ExchangeGuard;
using vantrel::ui::InputFreeWait;

namespace {

// Runs `work` from the event loop: inside a wait, it is an event handled meanwhile.
template <typename Work> void soon(Work work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// A guard whose replays write what they replay, in order.
struct RecordingGuard {
    std::string replayed;
    ExchangeGuard guard{
        {.hover = [this] { replayed += "hover;"; }, .close = [this] { replayed += "close;"; }}};
};

} // namespace

class ExchangeGuardTest : public QObject {
    Q_OBJECT
private slots:
    void waitLooksOnlyWhenWoken();
    void waitAlreadyFinishedDoesNotWait();
    void putOffEventsReplayAfterTheHandlerReturns();
    void nestedExchangesReplayOnceAfterTheLast();
    void anExchangeBegunBeforeTheReplayPutsItOffAgain();
};

void ExchangeGuardTest::waitLooksOnlyWhenWoken() {
    InputFreeWait wait;
    std::atomic<bool> finished{false};
    std::atomic<int> looks{0};
    const std::function<bool()> isFinished = [&] {
        ++looks;
        return finished.load();
    };
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        wait.wake(); // too early: the wait goes on
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        finished = true;
        wait.wake();
    });
    wait.wait(isFinished);
    worker.join();
    QVERIFY(finished);
    // Once on entry and once per wake: a timer would have looked many times over.
    QCOMPARE(looks.load(), 3);
}

void ExchangeGuardTest::waitAlreadyFinishedDoesNotWait() {
    InputFreeWait wait;
    bool handled = false;
    soon([&] { handled = true; });
    wait.wait([] { return true; }); // no wake will ever come
    QVERIFY(!handled);              // and no event ran in a loop of its own
    QCoreApplication::processEvents();
    QVERIFY(handled);
}

void ExchangeGuardTest::putOffEventsReplayAfterTheHandlerReturns() {
    RecordingGuard recording;
    ExchangeGuard& guard = recording.guard;
    const std::string& replayed = recording.replayed;
    bool finished = false;
    soon([&] {
        QVERIFY(guard.inExchange());
        guard.putOffClose();
        guard.putOffHover();
        guard.putOffClose(); // asked twice, replayed once
        finished = true;
        guard.wake();
    });
    guard.wait([&] { return finished; });
    QVERIFY(!guard.inExchange());
    QCOMPARE(replayed, std::string()); // the handler that waited has not returned yet
    QCoreApplication::processEvents();
    QCOMPARE(replayed, std::string("hover;close;"));
    QCoreApplication::processEvents();
    QCOMPARE(replayed, std::string("hover;close;"));
}

void ExchangeGuardTest::nestedExchangesReplayOnceAfterTheLast() {
    RecordingGuard recording;
    ExchangeGuard& guard = recording.guard;
    const std::string& replayed = recording.replayed;
    bool outerFinished = false;
    bool innerFinished = false;
    bool innerReturned = false;
    soon([&] {
        // An event handled during the outer wait starts an exchange of its own.
        soon([&] {
            guard.putOffClose();
            innerFinished = true;
            outerFinished = true; // the outer one ends meanwhile; it must wait its turn
            guard.wake();
        });
        guard.wait([&] { return innerFinished; });
        innerReturned = true;
        QVERIFY(guard.inExchange()); // the outer one still waits
    });
    guard.wait([&] { return outerFinished; });
    QVERIFY(innerReturned);
    QCOMPARE(replayed, std::string());
    QCoreApplication::processEvents();
    QCOMPARE(replayed, std::string("close;"));
}

void ExchangeGuardTest::anExchangeBegunBeforeTheReplayPutsItOffAgain() {
    RecordingGuard recording;
    ExchangeGuard& guard = recording.guard;
    const std::string& replayed = recording.replayed;
    bool first = false;
    soon([&] {
        guard.putOffHover();
        first = true;
        guard.wake();
    });
    guard.wait([&] { return first; });

    // The replay is queued; a second exchange starts before the loop gets to it, and the
    // queued replay runs inside that wait, where it must do nothing.
    bool second = false;
    bool replayedDuringSecond = true;
    soon([&] {
        soon([&] {
            replayedDuringSecond = !replayed.empty();
            second = true;
            guard.wake();
        });
    });
    guard.wait([&] { return second; });
    QVERIFY(!replayedDuringSecond);
    QCOMPARE(replayed, std::string());
    QCoreApplication::processEvents();
    QCOMPARE(replayed, std::string("hover;"));
}

QTEST_GUILESS_MAIN(ExchangeGuardTest)
#include "exchange_guard_test.moc"
