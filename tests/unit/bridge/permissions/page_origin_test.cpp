#include "bridge/permissions/page_origin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tillora::bridge::permissions {
namespace {

struct OriginCase {
  const char* page;
  const char* frontend;
  bool local;
};

class PageClassification : public testing::TestWithParam<OriginCase> {};

TEST_P(PageClassification, ComparesParsedSchemeHostAndPort) {
  const OriginCase& c = GetParam();
  const std::vector<std::string> schemes = {"ipc", "tillora"};
  EXPECT_EQ(is_local_page(c.page, c.frontend, schemes), c.local) << c.page << " against " << c.frontend;
}

constexpr const char* kHosted = "https://app.tillora.example";
constexpr const char* kLoopback = "http://127.0.0.1:47810";

INSTANTIATE_TEST_SUITE_P(
    Cases, PageClassification,
    testing::Values(
        OriginCase{"https://app.tillora.example/", kHosted, true},
        OriginCase{"https://app.tillora.example", kHosted, true},
        OriginCase{"https://app.tillora.example:443/pos?a#b", kHosted, true},
        OriginCase{"https://APP.TILLORA.EXAMPLE/", kHosted, true},
        OriginCase{"HTTPS://app.tillora.example/", kHosted, true},
        OriginCase{"https://app.tillora.example/", "https://app.tillora.example:443", true},
        OriginCase{"https://app.tillora.example.evil.test/", kHosted, false},
        OriginCase{"https://app.tillora.example@evil.test/", kHosted, false},
        OriginCase{"https://app.tillora.example:443@evil.test/", kHosted, false},
        OriginCase{"https://evil.test#app.tillora.example", kHosted, false},
        OriginCase{"https://evil.test/app.tillora.example", kHosted, false},
        OriginCase{"https://evilapp.tillora.example/", kHosted, false},
        OriginCase{"https://tillora.example/", kHosted, false},
        OriginCase{"https://app.tillora.example:8443/", kHosted, false},
        OriginCase{"http://app.tillora.example/", kHosted, false},
        OriginCase{"http://app.tillora.example:443/", kHosted, false},
        OriginCase{"wss://app.tillora.example/", kHosted, false},
        OriginCase{"http://127.0.0.1:47810/", kLoopback, true}, OriginCase{"http://127.0.0.1:47811/", kLoopback, false},
        OriginCase{"http://127.0.0.1/", kLoopback, false}, OriginCase{"http://localhost:47810/", kLoopback, false},
        OriginCase{"http://[::1]:47810/", "http://[0:0:0:0:0:0:0:1]:47810", true},
        // The shell's own pages and registered schemes.
        OriginCase{"tillora://localhost/index.html", kHosted, true}, OriginCase{"TILLORA://LOCALHOST/", kHosted, true},
        OriginCase{"ipc://localhost/print_silent", kHosted, true}, OriginCase{"ipc://anything/", kHosted, true},
        OriginCase{"asset://localhost/x", kHosted, false}, OriginCase{"file:///etc/passwd", kHosted, false},
        OriginCase{"about:blank", kHosted, false}, OriginCase{"data:text/html,app.tillora.example", kHosted, false},
        // Unparsable pages, or an unparsable frontend, are remote.
        OriginCase{"", kHosted, false}, OriginCase{"app.tillora.example", kHosted, false},
        OriginCase{"https://app.tillora.example:99999/", kHosted, false},
        OriginCase{"https://app.tillora.example/", "", false},
        OriginCase{"https://app.tillora.example/", "app.tillora.example", false}));

// Look-alikes of the two kinds of hosted origin, each classed as a browser
// reads its origin.
INSTANTIATE_TEST_SUITE_P(
    LookAlikes, PageClassification,
    testing::Values(OriginCase{"http://evil.example\\@127.0.0.1:47810/", kLoopback, false},
                    OriginCase{"http://127.0.0.1:47810\\@evil.example/", kLoopback, true},
                    OriginCase{"http://127.0.0.1:47810@evil.example/", kLoopback, false},
                    OriginCase{"http://127.1:47810/", kLoopback, true},
                    OriginCase{"http://127.0.0.1.:47810/", kLoopback, true},
                    OriginCase{"http://127.0.0.%31:47810/", kLoopback, true},
                    OriginCase{"http://0x7f000001:47810/", kLoopback, true},
                    OriginCase{"http://127.0.0.1:047810/", kLoopback, true},
                    OriginCase{"http:127.0.0.1:47810/", kLoopback, true},
                    OriginCase{"http://127.0.0.1%00.evil.test:47810/", kLoopback, false},
                    OriginCase{"http://127.0.0.1:478100/", kLoopback, false},
                    OriginCase{"http://127.0.0.1:47810.evil.test/", kLoopback, false},
                    OriginCase{"http://[::ffff:127.0.0.1]:47810/", kLoopback, false},
                    OriginCase{"http://127.0.0.1:80/", "http://127.0.0.1", true},
                    OriginCase{"https://app.tillora.example./", kHosted, false},
                    OriginCase{"https://app.tillora.example%2eevil.test/", kHosted, false},
                    OriginCase{"https://app.tillora.exampl%65/", kHosted, true},
                    OriginCase{"https://app.tillora.example\\.evil.test/", kHosted, true},
                    OriginCase{"https://evil.test\\app.tillora.example/", kHosted, false},
                    OriginCase{"https://evil.test\\@app.tillora.example/", kHosted, false},
                    OriginCase{"https:app.tillora.example/", kHosted, true},
                    OriginCase{"https://app.tillora.example:0443/", kHosted, true},
                    OriginCase{"https://app.tillora.example:65979/", kHosted, false},
                    OriginCase{"https://app.tillora.example:4294967739/", kHosted, false}));

TEST(PageClassification, ShellPagesNeedTheirOwnHostUnlessTheSchemeIsRegistered) {
  const std::vector<std::string> none;
  EXPECT_TRUE(is_local_page("tillora://localhost/", kHosted, none));
  EXPECT_FALSE(is_local_page("tillora://evil.test/", kHosted, none));
  EXPECT_FALSE(is_local_page("ipc://localhost/", kHosted, none));
  const std::vector<std::string> upper = {"IPC"};
  EXPECT_TRUE(is_local_page("ipc://localhost/", kHosted, upper));
}

}  // namespace
}  // namespace tillora::bridge::permissions
