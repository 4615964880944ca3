#include "updates/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace vemra::updates {
namespace {

std::string bytes_0_to_255(int times) {
  std::string out;
  for (int t = 0; t < times; ++t) {
    for (int b = 0; b < 256; ++b) out.push_back(static_cast<char>(b));
  }
  return out;
}

// The FIPS 180 examples, and lengths on each side of the padding boundaries (55/56, 63/64,
// 119/120 bytes).
TEST(Sha256, KnownDigests) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {bytes_0_to_255(5), "d414b085826eb06778483ba35564dc849e643359f69ed9747878ba6e54985bed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.size());
    EXPECT_EQ(sha256_hex(c.input), c.digest);
  }
}

// Fed in pieces of any size, the digest is that of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  const std::string input = bytes_0_to_255(5);
  for (std::size_t piece : {1, 7, 63, 64, 65, 200}) {
    SCOPED_TRACE(piece);
    Sha256 h;
    for (std::size_t at = 0; at < input.size(); at += piece) h.update(std::string_view(input).substr(at, piece));
    h.update("");
    EXPECT_EQ(h.hex_digest(), "d414b085826eb06778483ba35564dc849e643359f69ed9747878ba6e54985bed");
  }
}

}  // namespace
}  // namespace vemra::updates
