#include "updates/sha256.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <type_traits>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace vemra::updates {
namespace {

// The few libcrypto calls a digest needs. libcrypto is opened on the first digest, not linked:
// only update checks and downloads hash, and loading it in every start cost time and memory.
struct DigestApi {
  EVP_MD_CTX* (*ctx_new)();
  void (*ctx_free)(EVP_MD_CTX*);
  const EVP_MD* (*sha256)();
  int (*init)(EVP_MD_CTX*, const EVP_MD*, ENGINE*);
  int (*update)(EVP_MD_CTX*, const void*, size_t);
  int (*finish)(EVP_MD_CTX*, unsigned char*, unsigned int*);
};

#if defined(_WIN32)

const DigestApi* load_digest_api() {
  static const DigestApi api{&::EVP_MD_CTX_new,     &::EVP_MD_CTX_free,     &::EVP_sha256,
                             &::EVP_DigestInit_ex, &::EVP_DigestUpdate,    &::EVP_DigestFinal_ex};
  return &api;
}

#else

// Null when the library or one of its calls is missing; the reason is on the error output.
const DigestApi* open_digest_api() {
  void* library = ::dlopen(VEMRA_CRYPTO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    std::fprintf(stderr, "could not load " VEMRA_CRYPTO_LIBRARY ": %s\n", why != nullptr ? why : "unknown error");
    return nullptr;
  }
  static DigestApi api{};
  bool complete = true;
  auto find = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(library, name));
    if (slot == nullptr) {
      std::fprintf(stderr, VEMRA_CRYPTO_LIBRARY " has no %s\n", name);
      complete = false;
    }
  };
  find(api.ctx_new, "EVP_MD_CTX_new");
  find(api.ctx_free, "EVP_MD_CTX_free");
  find(api.sha256, "EVP_sha256");
  find(api.init, "EVP_DigestInit_ex");
  find(api.update, "EVP_DigestUpdate");
  find(api.finish, "EVP_DigestFinal_ex");
  return complete ? &api : nullptr;
}

const DigestApi* load_digest_api() {
  // Opened once; concurrent first callers wait for it.
  static const DigestApi* const api = open_digest_api();
  return api;
}

#endif

}  // namespace

struct Sha256::State {
  const DigestApi* api = nullptr;
  EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->api = load_digest_api();
  if (state_->api != nullptr) state_->ctx = state_->api->ctx_new();
  // Without a digest context nothing could be verified; carrying on would accept anything.
  if (state_->ctx == nullptr || state_->api->init(state_->ctx, state_->api->sha256(), nullptr) != 1) std::abort();
}

Sha256::~Sha256() { state_->api->ctx_free(state_->ctx); }

void Sha256::update(std::string_view bytes) {
  if (!bytes.empty()) state_->api->update(state_->ctx, bytes.data(), bytes.size());
}

std::string Sha256::hex_digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  state_->api->finish(state_->ctx, digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 h;
  h.update(bytes);
  return h.hex_digest();
}

}  // namespace vemra::updates
