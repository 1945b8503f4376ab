#pragma once
// The advanced window's text fields open their context menus in Chinese. Qt's own
// Chinese catalogue is not installed for the whole program: it would also turn the main
// window's message boxes and menus Chinese, and that window's texts stay as they are.
// Instead the menus of fields inside one window are built here and worded from it.

#include <QObject>
#include <QTranslator>

class QWidget;

namespace vantrel::ui {

class ChineseContextMenus : public QObject {
public:
    // Handles the context menus of text fields inside `window` (its own or added later).
    explicit ChineseContextMenus(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QTranslator qtChinese_;
    bool loaded_ = false;
};

} // namespace vantrel::ui
