#pragma once
// `--platform`: the platform's own pushes, request and clock, and what it makes of the
// reply, encrypted replies included.

#include "cli/common/command_line.h"
#include "cli/common/exit_status.h"
#include "cli/common/report.h"
#include "platform/outgoing_push.h"
#include "platform/push_draft.h"

#include <optional>
#include <ostream>
#include <string>

namespace vantrel::cli {

// What every push of a run is made from: its type, the draft with the plan's values,
// the account's message mode, and the body given with --body if any.
struct PlatformPushSource {
    const platform::PushType* type;
    platform::PushDraft draft;
    platform::PushEncryption encryption;
    std::optional<std::string> givenBody;
};
// Says why not when the plan cannot make a push.
std::optional<PlatformPushSource> platformPushSource(const SendPlan& plan, const Report& report);

ExitStatus sendPlatformPushes(const SendPlan& plan, const Report& report);

// `--type list`: every push type by group, with its elements and their options.
void listPushTypes(std::ostream& out);

} // namespace vantrel::cli
