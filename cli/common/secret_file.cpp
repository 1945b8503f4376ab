#include "cli/common/secret_file.h"

#include "message/system_text.h"
#include "platform/user_text.h"

#include <fstream>
#include <iterator>

namespace vantrel::cli {

SecretFileRead readSecretFile(const std::filesystem::path& file, const std::string& option) {
    SecretFileRead read;
    const auto shown = utf8FromSystem(file.string());
    std::ifstream in(file, std::ios::binary);
    std::string bytes;
    if (in) {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!in && !in.eof()) {
        read.error = translated("SecretFile", "%1: cannot read \"%2\"")(option, shown);
        return read;
    }
    // `echo "$SECRET" > file` ends the line; the line break is no part of the secret.
    read.value = bytes.substr(0, bytes.find('\n'));
    if (read.value.ends_with('\r')) {
        read.value.pop_back();
    }
    if (read.value.empty()) {
        read.error = translated("SecretFile", "%1: \"%2\" is empty")(option, shown);
        return read;
    }
    if (othersMayRead(file)) {
        read.warning = translated("SecretFile", "%1: other users can read \"%2\"; make it "
                                                "readable by you only (chmod 600)")(option, shown);
    }
    return read;
}

} // namespace vantrel::cli
