#pragma once
// vantrel-api's run: the state opened, the server started, its URL on stdout, a line per
// call on stderr, until stopped.

#include "cli/api/api_options.h"

#include <ostream>

namespace vantrel::cli::api {

// 0 after a clean stop, 2 when it could not serve.
int runApi(const ApiRun& run, std::ostream& out, std::ostream& err);

// The line a call gets on stderr: time, method, path, errcode and what was noted.
std::string callLine(const platform::api::CallRecord& call);

} // namespace vantrel::cli::api
