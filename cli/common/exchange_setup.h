#pragma once
// The client and its limits as a plan asks for them: the window's request or the
// platform's, https with its trust settings, and the time limits.

#include "cli/common/command_line.h"
#include "cli/common/report.h"
#include "net/http_client.h"

#include <optional>
#include <string>

namespace vantrel::cli {

// Sets up `client` for the plan; says why not when a header edit is refused.
std::optional<std::string> setUpClient(const SendPlan& plan, net::HttpClient& client,
                                       const Report& report);

// The window's limits, or the platform's 5 seconds a delivery; --timeout sets both.
net::ExchangeLimits limitsFor(const SendPlan& plan, bool platformDelivery);

// The body given with --body: a file, or stdin for "-". Empty and an error when
// unreadable.
std::optional<std::string> readGivenBody(const std::string& path, std::string& error);

} // namespace vantrel::cli
