#pragma once
// The platform's clock for one push: a delivery that gets no reply within the reply
// deadline (reply_check.h) is dropped and the same push (same MsgId, CreateTime and
// query) is delivered again, three deliveries in all.

namespace vantrel::platform {

// "总共重试三次": read as three deliveries in all, which is what developers report seeing
// for a server that never answers in time.
inline constexpr int kPlatformDeliveries = 3;

enum class AfterDelivery {
    Done,         // an answer of any kind came back in time: nothing more is sent
    DeliverAgain, // no reply in time: the same push goes out again
    GiveUp,       // the last delivery timed out too: the follower sees nothing
};

// What the platform does once delivery `number` (1 for the first) has ended.
AfterDelivery afterDelivery(int number, bool timedOut);

} // namespace vantrel::platform
