#pragma once
// Waiting for a network exchange on the window's thread: the window keeps painting
// (it must never look hung) but takes no input until the exchange ends. Input that
// arrives meanwhile is kept by Qt and handled afterwards.

#include <QObject>

#include <functional>
#include <vector>

class QEventLoop;

namespace vantrel::ui {

class InputFreeWait : public QObject {
public:
    // Returns once `finished()` is true. It is looked at when the wait begins and each
    // time wake() is called, never on a timer, so the finishing side must call wake()
    // after `finished()` has turned true. Waits nest: one begun inside another (by an
    // event handled meanwhile) returns first.
    void wait(const std::function<bool()>& finished);

    // Any thread: every wait in progress looks at its `finished` again, on this object's
    // thread. Nothing happens when no wait is in progress.
    void wake();

protected:
    bool event(QEvent* event) override;

private:
    struct Waiting {
        const std::function<bool()>* finished;
        QEventLoop* loop;
    };
    std::vector<Waiting> waiting_; // innermost last
};

} // namespace vantrel::ui
