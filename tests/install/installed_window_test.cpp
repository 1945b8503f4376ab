// The window program as a user gets it from an installed prefix: started through the link
// in bin, from a program folder that user cannot write, with the browser engine plugin
// installed beside it. installed_window_test.sh installs the prefix and runs this copy
// from it; VANTREL_INSTALLED_PROGRAMDIR names the folder it expects to run from.

#include "../ui/browser/process_probe.h"
#include "settings/program_settings.h"
#include "ui/main_window/Unit1.h"
#include "ui/browser/Unit2.h"
#include "ui/common/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QtTest>

#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

class InstalledWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void runsFromTheInstalledFolderThroughItsLink();
    void loadsTheBrowserEngineInstalledBesideIt();
    void readsShippedDefaultsAndSavesToTheUsersFileOnClose();

private:
    QString programDir_;
    QString userFile_;
};

void InstalledWindowTest::initTestCase() {
    programDir_ = qEnvironmentVariable("VANTREL_INSTALLED_PROGRAMDIR");
    if (programDir_.isEmpty()) {
        QSKIP("run by installed_window_test.sh from an installed prefix");
    }
    userFile_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QStringLiteral("/vantrel/config.ini");
}

void InstalledWindowTest::runsFromTheInstalledFolderThroughItsLink() {
    // The script starts this program through a link in bin: the folder is the link's target.
    QVERIFY(QCoreApplication::arguments().front().contains(QStringLiteral("/bin/")));
    QCOMPARE(QCoreApplication::applicationDirPath(), programDir_);
}

void InstalledWindowTest::loadsTheBrowserEngineInstalledBesideIt() {
    QStringList errors;
    TForm2 browser;
    browser.errorReporter = [&errors](const QString& message) { errors.append(message); };
    browser.show();
    QCOMPARE(errors, QStringList());
    QVERIFY(browser.webView() != nullptr);
    QVERIFY(libraryLoaded(programDir_ + QStringLiteral("/plugins/libvantrel_webview.so")));
    QVERIFY(libraryLoaded(QStringLiteral("WebEngineCore")));
}

void InstalledWindowTest::readsShippedDefaultsAndSavesToTheUsersFileOnClose() {
    std::vector<vantrel::ui::MessageBoxSpec> boxes;
    vantrel::ui::ScopedMessageBoxAnswerer answerer(
        [&boxes](const vantrel::ui::MessageBoxSpec& box) { boxes.push_back(box); });
    // As the program builds its windows: every setting the program's own.
    Form2 = new TForm2;
    TForm1Setup setup;
    setup.browserAddress = Form2->Edit1;
    auto window = std::make_unique<TForm1>(std::move(setup));
    Form1 = window.get();
    window->show();

    const auto& location = vantrel::settings::programSettingsLocation();
    QCOMPARE(QString::fromStdString(location.file.string()), userFile_);
    // The script put a config.ini beside the program: its values come up as defaults.
    QCOMPARE(window->Edit1->text(), QStringLiteral("http://127.0.0.1:9/shipped"));
    QVERIFY(!QFile::exists(userFile_)); // nothing written before the close

    window->Edit2->setText(QStringLiteral("installed-token"));
    QVERIFY(window->close());
    QCOMPARE(boxes.size(), std::size_t(0));
    QVERIFY(QFile::exists(userFile_));
    QCOMPARE(modeOf(userFile_), mode_t(0600));
    QCOMPARE(modeOf(QFileInfo(userFile_).path()), mode_t(0700));
    QFile saved(userFile_);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QVERIFY(bytes.contains("url=http://127.0.0.1:9/shipped\r\n"));
    QVERIFY(bytes.contains("Token=installed-token\r\n"));

    window.reset();
    Form1 = nullptr;
    delete Form2;
    Form2 = nullptr;
}

QTEST_MAIN(InstalledWindowTest)
#include "installed_window_test.moc"
