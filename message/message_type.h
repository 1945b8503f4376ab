#pragma once
// The six kinds of push message, numbered as the window's type choice numbers them.
// Kept as plain int: a value outside 1..6 is legal and composes the common part only.

namespace vantrel {

inline constexpr int kTextMessage = 1;
inline constexpr int kMenuClickEvent = 2;
inline constexpr int kSubscribeEvent = 3;
inline constexpr int kUnsubscribeEvent = 4;
inline constexpr int kImageMessage = 5;
inline constexpr int kLocationMessage = 6;

} // namespace vantrel
