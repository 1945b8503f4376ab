#pragma once
// Certificates made on the spot for TLS tests: a CA of the test's own and a server
// certificate it signs, so no test depends on files that expire or on the system store.

#include <filesystem>
#include <string>

namespace vantrel::testing {

struct TestCertificates {
    std::string caPem;         // the CA's certificate: what a client is told to trust
    std::string serverCertPem; // signed by that CA, valid for one DNS name only
    std::string serverKeyPem;
};

// `serverName`: a DNS name, or an IPv4 or IPv6 address literal.
TestCertificates makeTestCertificates(const std::string& serverName);

// A file of its own in the temporary folder, removed with the object.
class TempFile {
public:
    TempFile(const std::string& name, const std::string& contents);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

} // namespace vantrel::testing
