#include "ui/advanced/chinese_menus.h"

#include "translations/catalogue.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <memory>

namespace vantrel::ui {

namespace {

// A standard menu's entries read "&Undo" or "&Undo\tCtrl+Z": the words come from Qt's
// catalogue under the field's own context, the shortcut stays as Qt wrote it.
void wordInChinese(QMenu& menu, const QTranslator& catalogue, const char* context) {
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            continue;
        }
        const QString text = action->text();
        const auto tab = text.indexOf(QLatin1Char('\t'));
        const QString words = tab < 0 ? text : text.left(tab);
        const QString chinese = catalogue.translate(context, words.toUtf8().constData());
        if (!chinese.isEmpty()) {
            action->setText(tab < 0 ? chinese : chinese + text.mid(tab));
        }
    }
}

std::unique_ptr<QMenu> standardMenu(QObject* field, const QPoint& position, const char*& context) {
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        context = "QLineEdit";
        return std::unique_ptr<QMenu>(line->createStandardContextMenu());
    }
    // Both text views word their menus as QWidgetTextControl.
    context = "QWidgetTextControl";
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        return std::unique_ptr<QMenu>(plain->createStandardContextMenu(position));
    }
    if (auto* rich = qobject_cast<QTextEdit*>(field)) {
        return std::unique_ptr<QMenu>(rich->createStandardContextMenu(position));
    }
    return nullptr;
}

} // namespace

ChineseContextMenus::ChineseContextMenus(QWidget* window) : QObject(window), window_(window) {
    loaded_ = loadQtChineseCatalogue(qtChinese_);
    if (loaded_) {
        qApp->installEventFilter(this);
    }
}

bool ChineseContextMenus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ContextMenu || !watched->isWidgetType()) {
        return false;
    }
    // The event goes to a text view's viewport, whose parent is the view itself.
    auto* widget = static_cast<QWidget*>(watched);
    QObject* field = widget;
    if (qobject_cast<QAbstractScrollArea*>(widget->parentWidget()) != nullptr &&
        !qobject_cast<QLineEdit*>(widget)) {
        field = widget->parentWidget();
    }
    if (widget->window() != window_) {
        return false;
    }
    const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    const char* context = nullptr;
    auto menu = standardMenu(field, menuEvent->pos(), context);
    if (!menu) {
        return false;
    }
    wordInChinese(*menu, qtChinese_, context);
    menu->exec(menuEvent->globalPos());
    return true;
}

} // namespace vantrel::ui
