#include "ui/wait.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace vantrel::ui {

namespace {
// The exchange's worker flips a flag and posts nothing, so the loop looks at the flag
// this often; short enough to add no visible delay to a reply.
constexpr std::chrono::milliseconds kPollInterval{2};
} // namespace

void waitWithoutInput(const std::function<bool()>& finished) {
    if (finished()) {
        return;
    }
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kPollInterval);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished()) {
            loop.quit();
        }
    });
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace vantrel::ui
