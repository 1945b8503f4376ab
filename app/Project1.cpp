// The program: the application object, the main window, the hidden browser window,
// then the event loop, which shows the main window first. No command line and no
// environment variable of the program's own.

#include "translations/catalogue.h"
#include "ui/browser/Unit2.h"
#include "ui/main_window/Unit1.h"
#include "ui/program/close_signals.h"

#include <QApplication>

#include <utility>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The windows speak Chinese; so do the platform's findings they show.
    vantrel::installChineseForWindows(application);
    // A signal to end asks the main window to close, as its close button does; one that
    // comes before the loop runs waits for it.
    const vantrel::ui::CloseSignals closeSignals([] {
        if (Form1 != nullptr) {
            Form1->close();
        }
    });
    Form2 = new TForm2; // stays hidden; its address field takes part through config.ini
    // The main window: closing it ends the program.
    TForm1Setup setup;
    setup.browserAddress = Form2->Edit1;
    Form1 = new TForm1(std::move(setup));
    Form1->show();
    const int status = QApplication::exec();
    // Both windows end with the program, the browser window first.
    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
    return status;
}
