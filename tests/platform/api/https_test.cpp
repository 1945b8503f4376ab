#include "api_fixture.h"

#include "test_certificates.h"

namespace vantrel::platform::api::test {
namespace {

using Https = LocalApi;

TEST_F(Https, AnSdkThatInsistsOnHttpsTrustsTheCaOfTheGivenCertificate) {
    const auto certificates = testing::makeTestCertificates("127.0.0.1");
    const testing::TempFile certificate("api-cert.pem", certificates.serverCertPem);
    const testing::TempFile key("api-key.pem", certificates.serverKeyPem);
    const testing::TempFile ca("api-ca.pem", certificates.caPem);
    server_->stop();
    ApiServerOptions options;
    options.tls = net::ServerTls{certificate.path(), key.path()};
    ASSERT_EQ(server_->start(options), "");
    base_ = server_->baseUrl();
    ASSERT_TRUE(base_.starts_with("https://127.0.0.1:")) << base_;

    client_.tls().enabled = true;
    client_.tls().caFile = ca.path();
    EXPECT_EQ(fetchToken().size(), 136u);

    net::HttpClient untrusting;
    untrusting.tls().enabled = true;
    const auto refused = untrusting.get(base_ + "/cgi-bin/token");
    EXPECT_EQ(refused.error, net::TransportError::Tls) << refused.reason;

    options.tls = net::ServerTls{certificate.path(), "/nonexistent/key.pem"};
    ApiServer broken(*service_);
    EXPECT_NE(broken.start(options).find("key /nonexistent/key.pem"), std::string::npos);
}

} // namespace
} // namespace vantrel::platform::api::test
