#pragma once
// Why no status came back, in the window's words: the client's own reasons are English
// and technical, and stay in 原始回复; these are what the checks and the status line say.

#include "net/http_client.h"

#include <string>

namespace vantrel::ui {

// UTF-8, Chinese; empty for a failure of kind None.
std::string transportFailureText(const net::TransportFailure& failure);

// The line a certificate failure gets, pointing at the CA field.
std::string certificateHint();

} // namespace vantrel::ui
