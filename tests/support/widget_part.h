#pragma once
// A window's control found by its object name, as the tests reach the windows of our own
// design: their widgets are their own, and a name is what a test and a screen reader share.

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace vantrel::testing {

// The child of `window` (at any depth) named `name`; a missing one ends the test program,
// since every step after it would only fail less clearly.
template <class T> T* part(const QObject& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("%s has no %s named %s", qPrintable(window.objectName()),
               T::staticMetaObject.className(), name);
    }
    return found;
}

} // namespace vantrel::testing
