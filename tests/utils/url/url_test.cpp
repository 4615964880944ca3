#include "utils/url/url.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vemra {
namespace {

// The whole serialisation, fragment included.
std::string href(const ParsedUrl& url) {
  std::string out = url.href_without_fragment();
  if (url.fragment) out += "#" + *url.fragment;
  return out;
}

// A parsed URL's serialisation, or "error: " and the refusal.
std::string parsed(std::string_view text) {
  const Result<ParsedUrl> url = parse_url_checked(text);
  return url ? href(*url) : "error: " + url.error().message();
}

TEST(ParseUrl, AnswersAsBrowsersDo) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // An empty host is refused before a port and after credentials, also where the scheme
      // allows an empty host.
      {"y://f@:", "error: empty host"},
      {"h://@:", "error: empty host"},
      {"y://:", "error: empty host"},
      {"y://:80/x", "error: empty host"},
      {"y://u:p@:8/", "error: empty host"},
      {"y://f@", "error: invalid credentials"},
      {"y://@", "error: invalid credentials"},
      {"y://", "y://"},
      {"y:///x", "y:///x"},
      {"y://h:", "y://h"},
      {"y://h:080/", "y://h:80/"},
      {"https://:80/", "error: empty host"},
      // Credentials: user and password encoded each on its own, empty ones left out.
      {"foo://user:pass@host/", "foo://user:pass@host/"},
      {"foo://@h/", "foo://h/"},
      {"foo://:@h/", "foo://h/"},
      {"foo://u:@h/", "foo://u@h/"},
      {"foo://:p@h/", "foo://:p@h/"},
      {"foo://a:b:c@h/", "foo://a:b%3Ac@h/"},
      {"foo://a@b@h/", "foo://a%40b@h/"},
      {"foo://a b:c d@h/", "foo://a%20b:c%20d@h/"},
      {"foo://a%20b:c;d@h/", "foo://a%20b:c%3Bd@h/"},
      {"https://user:pass@host/", "https://user:pass@host/"},
      {"https://u:@h/", "https://u@h/"},
      {"https://a@b:c@h/", "https://a%40b:c@h/"},
      // A last label of digits that runs on into a letter is a domain, however long the digits.
      {"https://1.2222222222222x/", "https://1.2222222222222x/"},
      {"https://2222222222222x/", "https://2222222222222x/"},
      {"https://1.22222222222222222222222z/", "https://1.22222222222222222222222z/"},
      {"https://a.0x1234567890abcdefg/", "https://a.0x1234567890abcdefg/"},
      {"https://1.2222222222222/", "error: invalid domain character"},
      {"https://0x1234567890abcdef/", "error: invalid domain character"},
      {"https://4294967295/", "https://255.255.255.255/"},
      {"https://4294967296/", "error: invalid domain character"},
      {"https://0x7f.1/", "https://127.0.0.1/"},
      {"https://a.b.0x/", "error: invalid domain character"},
      {"https://0x/", "https://0.0.0.0/"},
      {"HTTPS://Example.COM:443/a/../b/./c#f", "https://example.com/b/c#f"},
      {"foo:/.//x", "foo:/.//x"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.input), c.expected) << c.input;
}

// The URL Standard's current answers (its shared test data where it has the case): "xn--" labels
// that are no valid Punycode, "^" in paths, and the space before the query or fragment of an
// opaque path.
TEST(ParseUrl, AnswersAsTheStandardNowDoes) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"https://xn--/", "error: invalid domain character"},
      {"file://xn--/p", "error: invalid domain character"},
      {"http://a.b.c.xn--pokxncvks", "error: invalid domain character"},
      {"http://10.0.0.xn--pokxncvks", "error: invalid domain character"},
      {"http://a.b.c.XN--pokxncvks", "error: invalid domain character"},
      {"http://a.b.c.Xn--pokxncvks", "error: invalid domain character"},
      {"http://10.0.0.XN--pokxncvks", "error: invalid domain character"},
      {"http://10.0.0.xN--pokxncvks", "error: invalid domain character"},
      {"http://a.xn--.b/", "error: invalid domain character"},
      {"http://%78n--/", "error: invalid domain character"},
      {"http://xn--abc-/", "error: invalid domain character"},  // stands for plain "abc"
      {"http://xn--a/", "error: invalid domain character"},
      {"http://xn--mnchen-3ya.de/", "http://xn--mnchen-3ya.de/"},
      {"HTTP://XN--MNCHEN-3YA.DE/", "http://xn--mnchen-3ya.de/"},
      {"http://m\xC3\xBCnchen.de/", "http://xn--mnchen-3ya.de/"},
      {"http://\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xBD\xA0\xE5\xA5\xBD", "http://xn--6qqa088eba/"},
      {"foo://xn--/", "foo://xn--/"},  // not a domain: no mapping to check
      {"https://example.com/xn--?q=xn--", "https://example.com/xn--?q=xn--"},
      // The path percent-encode set has "^"; the query, fragment and opaque path keep it.
      {"http://example.com/a^b", "http://example.com/a%5Eb"},
      {"foo://h/a^b", "foo://h/a%5Eb"},
      {"foo:/a^b/c", "foo:/a%5Eb/c"},
      {"http://h/?a^b#c^d", "http://h/?a^b#c^d"},
      {"mailto:a^b", "mailto:a^b"},
      {"a:/ !\"$%&'()*+,-./09:;<=>@AZ[\\]^_`az{|}~", "a:/%20!%22$%&'()*+,-./09:;%3C=%3E@AZ[\\]%5E_%60az%7B|%7D~"},
      // Opaque paths: only the space just before "?" or "#" is written as %20.
      {"data:space ?query", "data:space%20?query"},
      {"data:space   ?query", "data:space  %20?query"},
      {"sc:space   ?query", "sc:space  %20?query"},
      {"data:space   #hash", "data:space  %20#hash"},
      {"sc:space   #hash", "sc:space  %20#hash"},
      {"data:space   ", "data:space"},
      {"data:  ?x#y", "data: %20?x#y"},
      {"x:y z?q r#f g", "x:y z?q%20r#f%20g"},
      {"javascript:alert(1) ", "javascript:alert(1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.input), c.expected) << c.input;
}

// Deterministic across platforms: a 64-bit linear congruential step, not a library distribution.
struct Generator {
  std::uint64_t state;
  std::size_t below(std::size_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>((state >> 33) % n);
  }
};

// URL-shaped texts: a scheme, some slashes, then pieces that the authority, path, query and
// fragment rules treat specially.
std::string url_shaped(Generator& g) {
  static const std::vector<std::string_view> kSchemes = {"http", "https", "file", "ftp", "ws", "wss", "foo",
                                                          "y",    "HTTP",  "mailto", "a+b.c-d"};
  static const std::vector<std::string_view> kSlashes = {"", "/", "//", "///", "\\\\", "/\\", "////"};
  static const std::vector<std::string_view> kPieces = {
      "a",   "Z",      "h",   "1",     "0",     "0x",    "9",        "255",  "2222222222222", "4294967296",
      ".",   "..",     ":",   "@",     "[",     "]",     "::",       "::1",  "%",             "%2e",
      "%2E", "%41",    "%zz", "%00",   "/",     "\\",    "?",        "#",    " ",             "\t",
      "|",   "^",      "<",   "'",     "`",     "{",     "\"",       "80",   "443",           "-",
      "~",   "!",      "$",   "&",     "=",     ";",     ",",        "\x7f", "\x01",          "C:",
      "c|",  "xn--a",  "\xC3\xBC", "\xC3\x9F", "\xE2\x80\x8D", "\xEF\xBC\xA5", "\xE3\x80\x82",
      "localhost", "example.com", "[::1]", "[1:2::3]", "[::ffff:1.2.3.4]", "1.2.3.4"};
  std::string text(kSchemes[g.below(kSchemes.size())]);
  text += ':';
  text += kSlashes[g.below(kSlashes.size())];
  const std::size_t pieces = g.below(14);
  for (std::size_t i = 0; i < pieces; ++i) text += kPieces[g.below(kPieces.size())];
  return text;
}

TEST(ParseUrl, SerialisationParsesBackToItself) {
  std::vector<std::string> inputs = {"y://f@:",  "h://@:", "y://:", "y://:80/x", "foo://user:pass@host/",
                                     "foo://@h/", "foo://u:@h/", "https://1.2222222222222x/", "foo:/.//x",
                                     "file://C|/x", "file:/.//x", "foo://h/..", "http://h:0080"};
  Generator g{0x5eed};
  for (int i = 0; i < 40000; ++i) inputs.push_back(url_shaped(g));
  std::size_t accepted = 0;
  for (const std::string& input : inputs) {
    const std::optional<ParsedUrl> first = parse_url(input);
    if (!first) continue;
    ++accepted;
    const std::string text = href(*first);
    const Result<ParsedUrl> again = parse_url_checked(text);
    ASSERT_TRUE(again) << input << " -> " << text << ": " << again.error().message();
    EXPECT_EQ(href(*again), text) << input;
    EXPECT_EQ(again->has_credentials, first->has_credentials) << input;
  }
  // The generator must reach both sides of the rules, or the property says little.
  EXPECT_GT(accepted, inputs.size() / 5);
  EXPECT_LT(accepted, inputs.size() * 4 / 5);
}

}  // namespace
}  // namespace vemra
