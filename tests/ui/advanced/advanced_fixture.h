#pragma once
// One advanced window against a scratch config.ini, with the main window's fields given
// by the test.

#include "ui/advanced/advanced_window.h"
#include "widget_part.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

namespace vantrel::testing {

class AdvancedFixture {
public:
    explicit AdvancedFixture(MainWindowFields fields = {}) : fields_(std::move(fields)) {
        QVERIFY2(folder_.isValid(), "no scratch folder");
        settingsFile = std::filesystem::path(folder_.path().toStdString()) / "config.ini";
    }

    // A new window on the same settings file, shown as the main window shows it.
    AdvancedWindow& open() {
        window = std::make_unique<AdvancedWindow>(AdvancedWindowSetup{
            .settingsFile = settingsFile, .mainFields = [this] { return fields_; }});
        window->show();
        return *window;
    }

    MainWindowFields& fields() { return fields_; }

    std::filesystem::path settingsFile;
    std::unique_ptr<AdvancedWindow> window;

private:
    QTemporaryDir folder_;
    MainWindowFields fields_;
};

inline void choose(QComboBox& box, const QString& data) {
    const int index = box.findData(data);
    QVERIFY2(index >= 0, qPrintable(data));
    box.setCurrentIndex(index);
}

// The value cell of the form row for `element`.
inline QTableWidgetItem* fieldCell(AdvancedWindow& w, const QString& element) {
    for (int row = 0; row < vantrel::testing::part<QTableWidget>(w, "fieldTable")->rowCount();
         ++row) {
        if (vantrel::testing::part<QTableWidget>(w, "fieldTable")->item(row, 0)->text() ==
            element) {
            return vantrel::testing::part<QTableWidget>(w, "fieldTable")->item(row, 1);
        }
    }
    return nullptr;
}

} // namespace vantrel::testing
