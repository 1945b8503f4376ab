#pragma once
// The local wall-clock time the push values are stamped with.

#include "message/push_values.h"

namespace vantrel {

LocalTimeFields localTimeNow();

} // namespace vantrel
