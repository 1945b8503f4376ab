#pragma once
// What vantrel-send tells a script through its exit status.

#include "net/http_client.h"

namespace vantrel::cli {

enum class ExitStatus : int {
    Replied = 0,               // the server replied, and any check found nothing
    ServerErrorOrFindings = 1, // the server answered with an error status, or checks failed
    NotSent = 2,               // nothing was sent, or no answer came back at all
    // --probe-forgery could not tell: the server answered the genuine and the forged push
    // alike with nothing. Neither a pass nor a finding; a run of sends ranks it below 1.
    Inconclusive = 3,
};

// A reply whose status line is not HTTP's (a code of other than three digits): never a
// pass, whatever code the tolerant reading found in it.
bool malformedStatus(const net::HttpOutcome& outcome);
ExitStatus exitStatusFor(const net::HttpOutcome& outcome, bool findings);
// The worse of two: a run of sends reports its worst one. From best to worst: 0, 3, 1, 2.
ExitStatus worse(ExitStatus a, ExitStatus b);

inline int toInt(ExitStatus status) {
    return static_cast<int>(status);
}

} // namespace vantrel::cli
