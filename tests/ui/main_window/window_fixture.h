#pragma once
// One main window (with the hidden browser window it needs) built against a scratch
// folder, a recording address opener, a fixed clock and a counting seed source, with
// every message box answered by the test instead of a person.

#include "ui/main_window/Unit1.h"
#include "ui/browser/Unit2.h"
#include "ui/common/dialogs.h"
#include "ui/main_window/memo_text.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::testing {

inline const vantrel::LocalTimeFields kFixedTime{.day = 7, .hour = 14, .minute = 5, .second = 9};

class WindowFixture {
public:
    explicit WindowFixture(TForm1Links links = productionLinks())
        : answerer_([this](const ui::MessageBoxSpec& box) { boxes.push_back(box); }) {
        QVERIFY2(folder_.isValid(), "no scratch folder");
        settingsFile = std::filesystem::path(folder_.path().toStdString()) / "config.ini";
        // Not the global Form2: the main window reaches the browser only through its setup.
        browser_ = std::make_unique<TForm2>();
        TForm1Setup setup{.settingsFile = settingsFile,
                          .links = std::move(links),
                          .browserAddress = browser_->Edit1,
                          .openAddress = [this](const std::string& a) { opened.push_back(a); },
                          .pushClock = [] { return kFixedTime; },
                          .pushSeeds = [this] { return ++seed_; }};
        window = std::make_unique<TForm1>(std::move(setup));
        Form1 = window.get();
    }

    ~WindowFixture() {
        window.reset();
        Form1 = nullptr;
        browser_.reset();
    }

    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    // Shown and active, as after start-up; FormShow has run.
    bool showAndActivate() {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    TForm2& browser() const { return *browser_; }

    std::string preview() const { return ui::memoText(*window->Memo1); }
    std::string result() const { return ui::memoText(*window->Memo2); }

    std::filesystem::path settingsFile;
    std::unique_ptr<TForm1> window;
    std::vector<std::string> opened;
    std::vector<ui::MessageBoxSpec> boxes;

private:
    QTemporaryDir folder_;
    ui::ScopedMessageBoxAnswerer answerer_;
    std::unique_ptr<TForm2> browser_;
    std::uint32_t seed_ = 0x1234;
};

// 8-bit (system code page) text from a UTF-8 literal; the same bytes on Linux.
inline std::string sys(const char* utf8) {
    return QString::fromUtf8(utf8).toLocal8Bit().toStdString();
}

} // namespace vantrel::testing
