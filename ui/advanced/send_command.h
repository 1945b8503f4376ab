#pragma once
// The vantrel-send command line that sends what an exchange of the advanced window sent,
// so a case found by hand becomes a step of a build script. Shell-quoted for a POSIX
// shell. The EncodingAESKey never appears in it: the command reads it from the
// environment variable named below, which the user sets.

#include "ui/advanced/advanced_exchange.h"

#include <string>
#include <string_view>

namespace vantrel::ui {

inline constexpr std::string_view kAesKeyVariable = "VANTREL_AES_KEY";

// `text` as one word of a POSIX shell: unchanged when it holds only characters no shell
// treats specially, else in single quotes.
std::string shellQuoted(std::string_view text);

// One line; a body a person wrote comes in on stdin through printf.
std::string sendCommandFor(const ExchangeOrder& order);

} // namespace vantrel::ui
