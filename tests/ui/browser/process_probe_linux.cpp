// Linux: /proc/self/maps and the effective user id. On Windows the counterparts are
// EnumProcessModules + GetModuleFileNameW, and IsUserAnAdmin.
#include "process_probe.h"

#include <QFile>

#include <unistd.h>

bool libraryLoaded(const QString& part) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        qFatal("cannot read /proc/self/maps");
    }
    // The file reports a size of 0, so read it to the end rather than by size.
    return QString::fromLocal8Bit(maps.readAll()).contains(part, Qt::CaseInsensitive);
}

bool runningAsRoot() {
    return geteuid() == 0;
}
