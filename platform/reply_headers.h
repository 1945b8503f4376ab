#pragma once
// The reply headers the platform's judgement of a reply reads.

#include "net/http_client.h"

#include <optional>
#include <string>

namespace vantrel::platform {

// The reply's Content-Encoding, when it has one (the first, as the platform reads it).
std::optional<std::string> contentEncodingOf(const net::HttpOutcome& outcome);

} // namespace vantrel::platform
