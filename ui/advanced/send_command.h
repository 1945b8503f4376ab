#pragma once
// The vantrel-send command line that sends what an exchange of the advanced window sent,
// so a case found by hand becomes a step of a build script. Shell-quoted for a POSIX
// shell. Neither the token nor the EncodingAESKey appears in it, not even as an argument
// expanded by the shell (every local user can read a program's arguments): vantrel-send
// reads them from the environment variables named below, which the user sets, and the
// line stops first with the variable's name when one is not set.

#include "ui/advanced/advanced_exchange.h"

#include <string>
#include <string_view>

namespace vantrel::ui {

inline constexpr std::string_view kTokenVariable = "VANTREL_TOKEN";
inline constexpr std::string_view kAesKeyVariable = "VANTREL_AES_KEY";

// `text` as one word of a POSIX shell: unchanged when it holds only characters no shell
// treats specially, else in single quotes.
std::string shellQuoted(std::string_view text);

// One line; a body a person wrote comes in on stdin through printf.
std::string sendCommandFor(const ExchangeOrder& order);

} // namespace vantrel::ui
