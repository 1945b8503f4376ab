#pragma once
// The command line's `--load` options, read into the plan's LoadPlan.

#include "cli/common/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

#include <optional>
#include <string>

namespace vantrel::cli {

class LoadCommandOptions {
public:
    LoadCommandOptions();

    QList<QCommandLineOption> all() const;
    bool asked(const QCommandLineParser& parser) const { return parser.isSet(load_); }
    // Fills plan.load; the usage error (UTF-8) when a value is wrong.
    std::optional<std::string> read(const QCommandLineParser& parser, SendPlan& plan) const;

private:
    QCommandLineOption load_;
    QCommandLineOption rate_;
    QCommandLineOption duration_;
    QCommandLineOption connections_;
    QCommandLineOption followers_;
    QCommandLineOption threads_;
    QCommandLineOption json_;
    QCommandLineOption report_;
    QCommandLineOption api_;
    QCommandLineOption patience_;
};

} // namespace vantrel::cli
