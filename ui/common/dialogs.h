#pragma once
// Every message box of the program goes through showMessageBox, so a test can answer
// boxes without a modal loop, and the standard error box is drawn the same everywhere.

#include <QMessageBox>
#include <QString>

#include <functional>
#include <string_view>

class QWidget;

namespace vantrel::ui {

struct MessageBoxSpec {
    QWidget* owner = nullptr; // the box is modal to this window
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

// Shows the box modally and returns once it is closed.
void showMessageBox(const MessageBoxSpec& box);

// A test's stand-in for the modal box: it receives each box instead of the user.
using MessageBoxAnswerer = std::function<void(const MessageBoxSpec&)>;

// Routes boxes to `answerer` while it lives, then restores the previous route.
class ScopedMessageBoxAnswerer {
public:
    explicit ScopedMessageBoxAnswerer(MessageBoxAnswerer answerer);
    ~ScopedMessageBoxAnswerer();
    ScopedMessageBoxAnswerer(const ScopedMessageBoxAnswerer&) = delete;
    ScopedMessageBoxAnswerer& operator=(const ScopedMessageBoxAnswerer&) = delete;

private:
    MessageBoxAnswerer previous_;
};

// The title the program is known by: the executable's file name without its folder,
// cut at its first dot, every letter after the first in lower case.
QString applicationTitle(QStringView executablePath);
QString applicationTitle(); // of the running executable

// An error's message as the standard error box shows it: a full stop is added when
// the last character sorts after ".".
QString standardErrorText(QStringView message);

// An error that escaped a handler: stop icon, OK, captioned with the application title.
// `message` is 8-bit text in the system code page.
void showStandardErrorBox(QWidget* owner, std::string_view message);

} // namespace vantrel::ui
