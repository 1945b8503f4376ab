#pragma once
// How the windows of our own design build their forms: every control named, so tests find
// it by that name, and labelled, so a screen reader says what it is.

#include <QString>

class QFormLayout;
class QLayout;
class QWidget;

namespace vantrel::ui {

// `widget`, named `name` (its object name).
template <class Widget> Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A row of `form`: `label`, then `field` (or `row`, a layout holding it beside others). The
// field takes the label's text as its accessible name.
void addLabelledRow(QFormLayout* form, const QString& label, QWidget* field,
                    QLayout* row = nullptr);

} // namespace vantrel::ui
