#pragma once
// Waiting for a network exchange on the window's thread: the window keeps painting
// (it must never look hung) but takes no input until the exchange ends. Input that
// arrives meanwhile is kept by Qt and handled afterwards.

#include <functional>

namespace vantrel::ui {

void waitWithoutInput(const std::function<bool()>& finished);

} // namespace vantrel::ui
