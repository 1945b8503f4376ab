// vantrel-api: the platform's API for a developer's server, on this machine.

#include "cli/api/api_command.h"
#include "cli/api/api_options.h"
#include "message/system_text.h"
#include "platform/user_text.h"
#include "translations/catalogue.h"

#include <QCoreApplication>

#include <cstdlib>
#include <iostream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("vantrel-api");
    QCoreApplication::setApplicationVersion(VANTREL_VERSION);
    using namespace vantrel;

    installCatalogueForLocale(app);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    const auto parsed = cli::api::parseApiCommandLine(
        arguments, [](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            return value ? std::optional<std::string>(value) : std::nullopt;
        });
    switch (parsed.action) {
    case cli::api::ApiCommandLine::Action::Help:
        std::cout << systemFromUtf8(parsed.text);
        return 0;
    case cli::api::ApiCommandLine::Action::Version:
        std::cout << "vantrel-api " << VANTREL_VERSION << '\n';
        return 0;
    case cli::api::ApiCommandLine::Action::UsageError:
        std::cerr << "vantrel-api: " << systemFromUtf8(parsed.text) << '\n'
                  << systemFromUtf8(translated("ApiMain", "Try 'vantrel-api --help'.")()) << '\n';
        return 2;
    case cli::api::ApiCommandLine::Action::Run:
        break;
    }
    return cli::api::runApi(parsed.run, std::cout, std::cerr);
}
