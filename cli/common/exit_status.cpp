#include "cli/common/exit_status.h"

#include "net/status_line.h"

namespace vantrel::cli {

bool malformedStatus(const net::HttpOutcome& outcome) {
    return outcome.kind == net::OutcomeKind::Reply &&
           !net::isWellFormedStatusLine(outcome.statusLine);
}

ExitStatus exitStatusFor(const net::HttpOutcome& outcome, bool findings) {
    if (malformedStatus(outcome)) {
        return ExitStatus::ServerErrorOrFindings;
    }
    switch (outcome.kind) {
    case net::OutcomeKind::Reply:
        return findings ? ExitStatus::ServerErrorOrFindings : ExitStatus::Replied;
    case net::OutcomeKind::ProtocolFailure:
        return ExitStatus::ServerErrorOrFindings;
    case net::OutcomeKind::OtherFailure:
        break;
    }
    return ExitStatus::NotSent;
}

namespace {

int rank(ExitStatus status) {
    switch (status) {
    case ExitStatus::Replied:
        return 0;
    case ExitStatus::Inconclusive:
        return 1;
    case ExitStatus::ServerErrorOrFindings:
        return 2;
    case ExitStatus::NotSent:
        return 3;
    }
    return 3;
}

} // namespace

ExitStatus worse(ExitStatus a, ExitStatus b) {
    return rank(a) >= rank(b) ? a : b;
}

} // namespace vantrel::cli
