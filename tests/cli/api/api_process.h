#pragma once
// vantrel-api run as a child process, as CI runs it: started with arguments, its base URL
// read from its first line of stdout.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>

namespace vantrel::cli::api::test {

inline constexpr const char* kAppId = "wx0123456789abcdef";
inline constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";

inline QProcessEnvironment apiEnvironment() {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VANTREL_APP_SECRET", kSecret);
    environment.insert("LC_ALL", "C.UTF-8");
    return environment;
}

// Starts vantrel-api; the base URL, or empty when it did not come within 10 seconds.
inline std::string startApi(QProcess& process, const QStringList& arguments) {
    process.setProcessEnvironment(apiEnvironment());
    process.start(VANTREL_API_PROGRAM,
                  QStringList{"--appid", kAppId, "--listen", "127.0.0.1:0"} + arguments);
    if (!process.waitForStarted(10'000)) {
        return {};
    }
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10'000)) {
            return {};
        }
    }
    return process.readLine().trimmed().toStdString();
}

} // namespace vantrel::cli::api::test
