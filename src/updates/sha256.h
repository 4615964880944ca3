// Streaming SHA-256 (OpenSSL libcrypto, opened on first use), for update packages and the launcher's build id.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vemra::updates {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // 64 lower-case hexadecimal digits; the object is spent afterwards.
  std::string hex_digest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string sha256_hex(std::string_view bytes);

}  // namespace vemra::updates
