#pragma once
// What vantrel-send tells a script through its exit status.

#include "net/http_client.h"

namespace vantrel::cli {

enum class ExitStatus : int {
    Replied = 0,               // the server replied, and any check found nothing
    ServerErrorOrFindings = 1, // the server answered with an error status, or checks failed
    NotSent = 2,               // nothing was sent, or no answer came back at all
};

ExitStatus exitStatusFor(const net::HttpOutcome& outcome, bool findings);
// The worse of two: a run of sends reports its worst one.
ExitStatus worse(ExitStatus a, ExitStatus b);

inline int toInt(ExitStatus status) {
    return static_cast<int>(status);
}

} // namespace vantrel::cli
