#include "plugin/protocol_url_p.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vemra::plugin {
namespace {

constexpr const char* kRefused = "plugin URL must be an HTTP(S) URL without credentials or whitespace";
constexpr const char* kInvalid = "invalid plugin URL";

TEST(ProtocolUrlTest, Check) {
  struct Case {
    std::string url;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"https://example.com/a?b=c#d", ""},
      {"http://127.0.0.1:8080/x", ""},
      {"  https://example.com/\t", ""},
      {"\xE3\x80\x80https://example.com\xC2\xA0", ""},  // ideographic and no-break space at the ends
      {"HTTPS://Example.COM", ""},
      {"http://[::1]:80/", ""},
      {"https://@example.com/", ""},
      {"https://b\xC3\xBC" "cher.example/", ""},
      {"https://example.com/a b", kRefused},
      {"https://example.com/a\xC2\xA0" "b", kRefused},
      {"https://exa\nmple.com/", kRefused},
      {"ftp://example.com/file", kRefused},
      {"file:///etc/passwd", kRefused},
      {"mailto:someone@example.com", kRefused},
      {"javascript:alert(1)", kRefused},
      {"https://user@example.com/", kRefused},
      {"https://user:secret@example.com/", kRefused},
      {"https://:secret@example.com/", kRefused},
      {"not a url", kInvalid},
      {"", kInvalid},
      {"//example.com/path", kInvalid},
      {"https://", kInvalid},
      {"https://user@", kInvalid},
      {"https://example.com:99999/", kInvalid},
      {"https://example.com:8a/", kInvalid},
      {"https://exa mple.com/", kInvalid},
      {"https://exa%20mple.com/", kInvalid},
      {"https://[::1/", kInvalid},
      {"https://[1:2:3]/", kInvalid},
      {"https://256.1.1.1/", kInvalid},
      {"https://1.2.3.4.5/", kInvalid},
      {"https://0x7f.1/", ""},
      // Hosts are mapped as browsers map them: a joiner out of its context is no domain.
      {"https://a\xE2\x80\x8D" "b.example/", kInvalid},
      {"https://\xEF\xBC\xA5xample.com/", ""},  // full-width letter folds to "e"
      {"foo://user@host/", kRefused},
      {"foo://user@", kInvalid},
      {"https://user@:80/", kInvalid},
      {"https://:99999/", kInvalid},
  };
  for (const Case& c : cases) {
    const Status s = validate_plugin_url(c.url);
    EXPECT_EQ(s.ok() ? "" : s.error().message(), c.error) << c.url;
  }
}

TEST(ProtocolUrlTest, ParseFailureCarriesItsCause) {
  const Status s = validate_plugin_url("https://example.com:70000");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().chain(), "invalid plugin URL: invalid port number");
}

TEST(ProtocolUrlTest, EachParseFailureNamesItsCause) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not a url", "relative URL without a base"},
      {"//example.com/", "relative URL without a base"},
      {"https://user@", "invalid credentials"},
      {"foo://user@", "invalid credentials"},
      {"https://:99999/", "invalid port number"},
      {"foo://host:8a/", "invalid port number"},
      {"https://", "empty host"},
      {"https://user@:80/", "empty host"},
      {"https://exa mple.com/", "invalid domain character"},
      {"https://[::1/", "invalid domain character"},
  };
  for (const auto& [url, cause] : cases) {
    const Status s = validate_plugin_url(url);
    ASSERT_FALSE(s.ok()) << url;
    EXPECT_EQ(s.error().chain(), "invalid plugin URL: " + cause) << url;
  }
}

}  // namespace
}  // namespace vemra::plugin
