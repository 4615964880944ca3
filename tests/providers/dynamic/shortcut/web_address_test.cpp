/*
 * Checks the text rules behind the web rows: form encoding, adding a scheme, recognising a whole
 * link and writing it in the form browsers use. The functions are called directly with literals
 * and share no state. Recognising and serialising return an optional, where no value means that
 * the text is not accepted.
 */
#include "providers/dynamic/shortcut/web_address.h"

#include <gtest/gtest.h>

namespace vemra::dynamic {
namespace {

// Encoding works on bytes: "é" is two bytes in UTF-8 and becomes "%C3%A9". A blank becomes "+",
// and "~" is encoded here.
TEST(FormEncode, KeepsUnreservedBytesAndEncodesTheRest) {
  EXPECT_EQ(form_encode("c++ & c#"), "c%2B%2B+%26+c%23");
  EXPECT_EQ(form_encode("aZ09*-._~"), "aZ09*-._%7E");
  EXPECT_EQ(form_encode("é/?="), "%C3%A9%2F%3F%3D");
  EXPECT_EQ(form_encode(">"), "%3E");
  EXPECT_EQ(form_encode(""), "");
}

TEST(EnsureUrlScheme, AddsHttpsUnlessAWebSchemeIsWritten) {
  EXPECT_EQ(ensure_url_scheme("http://x.org"), "http://x.org");
  EXPECT_EQ(ensure_url_scheme("https://x.org"), "https://x.org");
  EXPECT_EQ(ensure_url_scheme("x.org"), "https://x.org");
  EXPECT_EQ(ensure_url_scheme("HTTP://x.org"), "https://HTTP://x.org");
  EXPECT_EQ(ensure_url_scheme(""), "https://");
}

TEST(RecognizeWebAddress, TakesWholeLinksOnlyAndWritesThemAsBrowsersDo) {
  struct Case {
    const char* argument;
    const char* address;  // nullptr: not a web address
  };
  const Case cases[] = {
      {"example.com", "https://example.com/"},
      {"hello.world", "https://hello.world/"},
      {"Example.COM/Path?Q=1#Top", "https://example.com/Path?Q=1#Top"},
      {"www.example.org:8080/a", "https://www.example.org:8080/a"},
      {"example.org:443", "https://example.org/"},
      {"http://example.com:80/a/./b/../c", "http://example.com/a/c"},
      {"https://localhost", "https://localhost/"},
      {"http://10.0.0.1/x", "http://10.0.0.1/x"},
      {"example.com/a/../b/./", "https://example.com/b/"},
      {"example.com/ü", "https://example.com/%C3%BC"},
      {"example.com/{x}?a='b'c", "https://example.com/%7Bx%7D?a=%27b%27c"},
      {"example.com/it's", "https://example.com/it's"},
      {"en.wikipedia.org/wiki/C_(language)", "https://en.wikipedia.org/wiki/C_(language)"},
      {"xn--bcher-kva.example", "https://xn--bcher-kva.example/"},
      {"hello", nullptr},
      {"localhost", nullptr},
      {"3.14", nullptr},
      {"1.5e3", nullptr},
      {"10.0.0.1", nullptr},
      {"user@example.com", nullptr},
      {"https://user@example.com", nullptr},
      {"example.com.", nullptr},
      {"example.com/a)", nullptr},
      {"example.com,", nullptr},
      {"-bad.com", nullptr},
      {"a..com", nullptr},
      {"example.com:99999", nullptr},
      {"example.com:", nullptr},
      {"ftp://example.com", nullptr},
      {"http://10.0.0.256", nullptr},
      {"bücher.de", "https://xn--bcher-kva.de/"},
      {"hello world.com", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto address = recognize_web_address(c.argument);
    if (c.address == nullptr) {
      EXPECT_FALSE(address.has_value()) << c.argument << " -> " << address.value_or("");
    } else {
      EXPECT_EQ(address.value_or("(none)"), c.address) << c.argument;
    }
  }
}

// Unlike recognition, this accepts capitals in the scheme and turns backslashes into slashes. A
// blank is encoded in the fragment but makes a host invalid.
TEST(SerializeWebUrl, RejectsWhatIsNoHttpUrlWithAHost) {
  EXPECT_FALSE(serialize_web_url("https://").has_value());
  EXPECT_FALSE(serialize_web_url("mailto:a@b.c").has_value());
  EXPECT_FALSE(serialize_web_url("file:///etc/passwd").has_value());
  EXPECT_EQ(serialize_web_url("https://[::1]:443/a#b c"), "https://[::1]/a#b%20c");
  EXPECT_EQ(serialize_web_url("HTTPS://A.B\\c\\d"), "https://a.b/c/d");
  EXPECT_EQ(serialize_web_url("https://hello world"), std::nullopt);
}

}  // namespace
}  // namespace vemra::dynamic
