#include "ui/common/dialogs.h"

#include <QCoreApplication>
#include <QWidget>

#include <utility>

namespace vantrel::ui {

namespace {

MessageBoxAnswerer& answerer() {
    static MessageBoxAnswerer current;
    return current;
}

} // namespace

void showMessageBox(const MessageBoxSpec& box) {
    if (const MessageBoxAnswerer& answer = answerer()) {
        answer(box);
        return;
    }
    QMessageBox dialog(box.icon, box.caption, box.text, box.buttons, box.owner);
    // Modal to its owner only, as a box owned by a window is; exec() would block
    // every window of the program.
    dialog.setWindowModality(box.owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    dialog.exec();
}

ScopedMessageBoxAnswerer::ScopedMessageBoxAnswerer(MessageBoxAnswerer replacement)
    : previous_(std::exchange(answerer(), std::move(replacement))) {}

ScopedMessageBoxAnswerer::~ScopedMessageBoxAnswerer() {
    answerer() = std::move(previous_);
}

QString applicationTitle(QStringView executablePath) {
    // Qt writes paths with '/' on every platform.
    QStringView name = executablePath.mid(executablePath.lastIndexOf(u'/') + 1);
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) {
        name = name.left(dot);
    }
    if (name.isEmpty()) {
        return {};
    }
    return name.left(1).toString() + name.mid(1).toString().toLower();
}

QString applicationTitle() {
    return applicationTitle(QCoreApplication::applicationFilePath());
}

QString standardErrorText(QStringView message) {
    QString text = message.toString();
    if (!text.isEmpty() && text.back() > u'.') {
        text += u'.';
    }
    return text;
}

void showStandardErrorBox(QWidget* owner, std::string_view message) {
    const QString text =
        QString::fromLocal8Bit(message.data(), static_cast<qsizetype>(message.size()));
    showMessageBox({.owner = owner,
                    .icon = QMessageBox::Critical,
                    .caption = applicationTitle(),
                    .text = standardErrorText(text),
                    .buttons = QMessageBox::Ok});
}

} // namespace vantrel::ui
