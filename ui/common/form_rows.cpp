#include "ui/common/form_rows.h"

#include <QFormLayout>
#include <QWidget>

namespace vantrel::ui {

void addLabelledRow(QFormLayout* form, const QString& label, QWidget* field, QLayout* row) {
    field->setAccessibleName(label);
    if (row != nullptr) {
        form->addRow(label, row);
    } else {
        form->addRow(label, field);
    }
}

} // namespace vantrel::ui
