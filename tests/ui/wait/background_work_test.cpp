// Work off the window's thread: what it reports arrives in order on the owner's thread,
// a cancel stops the reports and reaches the work, and the thread never outlives the
// object.

#include "ui/wait/background_work.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using vantrel::net::Cancellation;
using vantrel::ui::BackgroundWork;

class BackgroundWorkTest : public QObject {
    Q_OBJECT
private slots:
    void reportsArriveInOrderOnTheOwnersThread();
    void cancelDropsLaterReportsButStillFinishes();
    void destroyingItCancelsAndJoins();
};

void BackgroundWorkTest::reportsArriveInOrderOnTheOwnersThread() {
    std::vector<int> seen;
    bool elsewhere = false;
    BackgroundWork work([&](BackgroundWork& self, const Cancellation&) {
        for (int i = 1; i <= 3; ++i) {
            self.report([&seen, &elsewhere, i] {
                elsewhere =
                    elsewhere || QThread::currentThread() != QCoreApplication::instance()->thread();
                seen.push_back(i);
            });
        }
    });
    QSignalSpy finished(&work, &BackgroundWork::finished);

    QVERIFY(finished.wait(10'000));
    QCOMPARE(seen, (std::vector<int>{1, 2, 3})); // every report before `finished`
    QVERIFY(!elsewhere);
    QVERIFY(!work.running());
    QCOMPARE(finished.count(), 1);
}

void BackgroundWorkTest::cancelDropsLaterReportsButStillFinishes() {
    std::atomic<bool> sawCancel{false};
    int reports = 0;
    BackgroundWork work([&](BackgroundWork& self, const Cancellation& cancel) {
        while (!cancel.cancelled()) {
            std::this_thread::yield();
        }
        sawCancel = true;
        self.report([&reports] { ++reports; });
    });
    QSignalSpy finished(&work, &BackgroundWork::finished);

    work.cancel();

    QVERIFY(finished.wait(10'000));
    QVERIFY(sawCancel);
    QCOMPARE(reports, 0);
}

void BackgroundWorkTest::destroyingItCancelsAndJoins() {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto work =
        std::make_unique<BackgroundWork>([ended](BackgroundWork&, const Cancellation& cancel) {
            while (!cancel.cancelled()) {
                std::this_thread::yield();
            }
            *ended = true;
        });

    work.reset();

    QVERIFY(*ended); // the work had returned before the object was gone
}

QTEST_GUILESS_MAIN(BackgroundWorkTest)
#include "background_work_test.moc"
