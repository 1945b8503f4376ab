#include "platform/redelivery.h"

namespace vantrel::platform {

AfterDelivery afterDelivery(int number, bool timedOut) {
    if (!timedOut) {
        return AfterDelivery::Done;
    }
    return number < kPlatformDeliveries ? AfterDelivery::DeliverAgain : AfterDelivery::GiveUp;
}

} // namespace vantrel::platform
