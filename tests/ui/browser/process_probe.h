#pragma once
// What the test needs to know about its own process that Qt does not tell.

#include <QString>

// Whether a library whose file name contains `part` is mapped into this process.
bool libraryLoaded(const QString& part);

// Whether the process runs with administrator rights (the engine refuses its sandbox then).
bool runningAsRoot();
