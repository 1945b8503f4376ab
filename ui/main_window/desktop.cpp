#include "ui/main_window/desktop.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace vantrel::ui {

void openWithDesktop(const std::string& address) {
    const QString text =
        QString::fromLocal8Bit(address.data(), static_cast<qsizetype>(address.size()));
    // TolerantMode keeps the address as written (no re-encoding of what it holds).
    QDesktopServices::openUrl(QUrl(text, QUrl::TolerantMode));
}

} // namespace vantrel::ui
