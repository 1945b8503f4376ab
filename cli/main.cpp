// vantrel-send: the push simulator for scripts and CI.

#include "cli/common/command_line.h"
#include "cli/common/terminal_text.h"
#include "cli/run_command.h"
#include "message/system_text.h"
#include "platform/user_text.h"
#include "settings/program_settings.h"
#include "translations/catalogue.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("vantrel-send");
    QCoreApplication::setApplicationVersion(VANTREL_VERSION);
    using namespace vantrel;

    // The window's notices it prints are Chinese whatever the locale.
    installCatalogueForLocale(app);

    // The window's settings, so a developer sets URL, token and names once.
    const auto stored = settings::loadStoredFields(settings::programSettingsLocation());

    const auto parsed = cli::parseCommandLine(QCoreApplication::arguments(), stored);
    switch (parsed.action) {
    case cli::ParsedCommandLine::Action::Help:
        std::cout << systemFromUtf8(parsed.help);
        return 0;
    case cli::ParsedCommandLine::Action::Version:
        std::cout << parsed.help << '\n';
        return 0;
    case cli::ParsedCommandLine::Action::UsageError:
        std::cerr << "vantrel-send: " << systemFromUtf8(parsed.error) << '\n'
                  << systemFromUtf8(translated("Main", "Try 'vantrel-send --help'.")()) << '\n';
        return cli::toInt(cli::ExitStatus::NotSent);
    case cli::ParsedCommandLine::Action::Run:
        break;
    }
    for (const auto& notice : parsed.notices) {
        std::cerr << "vantrel-send: " << systemFromUtf8(notice) << '\n';
    }
    const auto status =
        cli::runCommand(parsed.plan, {std::cout, std::cerr, cli::isStdoutTerminal()});
    std::cout.flush();
    return cli::toInt(status);
}
