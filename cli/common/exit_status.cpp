#include "cli/common/exit_status.h"

namespace vantrel::cli {

ExitStatus exitStatusFor(const net::HttpOutcome& outcome, bool findings) {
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

ExitStatus worse(ExitStatus a, ExitStatus b) {
    return toInt(a) >= toInt(b) ? a : b;
}

} // namespace vantrel::cli
