#include "settings/program_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace vantrel::settings {

const SettingsLocation& programSettingsLocation() {
    static const SettingsLocation location = [] {
        // Qt's own conversion to a file-system path: UTF-16 on Windows, the file-name
        // encoding elsewhere.
        const QString userFolder =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        return chooseSettingsLocation(
            QDir(QCoreApplication::applicationDirPath()).filesystemAbsolutePath(),
            userFolder.isEmpty() ? std::filesystem::path()
                                 : QDir(userFolder).filesystemAbsolutePath());
    }();
    return location;
}

} // namespace vantrel::settings
