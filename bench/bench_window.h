#pragma once
// The main window as the benchmarks drive it: shown, with its config.ini in a scratch
// folder and an opener that opens nothing, the hidden browser window beside it. Needs
// the application object.

#include "ui/main_window/Unit1.h"
#include "ui/browser/Unit2.h"

#include <QApplication>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <utility>

class BenchWindow {
public:
    explicit BenchWindow(TForm1Links links = productionLinks()) {
        TForm1Setup setup;
        setup.settingsFile = std::filesystem::path(folder_.path().toStdString()) / "config.ini";
        setup.links = std::move(links);
        setup.browserAddress = browser_.Edit1;
        setup.openAddress = [](const std::string&) {};
        window_ = std::make_unique<TForm1>(std::move(setup));
        window_->show();
        QApplication::processEvents();
    }

    TForm1& window() { return *window_; }

private:
    QTemporaryDir folder_;
    TForm2 browser_;
    std::unique_ptr<TForm1> window_;
};
