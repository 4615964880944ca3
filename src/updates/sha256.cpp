#include "updates/sha256.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#include <dlfcn.h>
#endif

#include "utils/text.h"

namespace vemra::updates {

namespace {

std::string hex_text(const unsigned char* digest, unsigned int length) {
  return hex_of_bytes(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace

#if defined(_WIN32)

// The system's own SHA-256 (CNG).
struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
};

namespace {

// Opened once for the process; concurrent first callers wait for it.
BCRYPT_ALG_HANDLE sha256_algorithm() {
  static const BCRYPT_ALG_HANDLE algorithm = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return BCRYPT_ALG_HANDLE{};
    return h;
  }();
  return algorithm;
}

}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // Without a digest nothing could be verified; carrying on would accept anything.
  const BCRYPT_ALG_HANDLE algorithm = sha256_algorithm();
  if (algorithm == nullptr || !BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
    std::abort();
  }
}

Sha256::~Sha256() { BCryptDestroyHash(state_->hash); }

void Sha256::update(std::string_view bytes) {
  while (!bytes.empty()) {
    const ULONG n = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
    BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), n, 0);
    bytes.remove_prefix(n);
  }
}

std::string Sha256::hex_digest() {
  unsigned char digest[32];
  if (!BCRYPT_SUCCESS(BCryptFinishHash(state_->hash, digest, sizeof digest, 0))) std::abort();
  return hex_text(digest, sizeof digest);
}

#else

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
  return hex_text(digest, length);
}

#endif

std::string sha256_hex(std::string_view bytes) {
  Sha256 h;
  h.update(bytes);
  return h.hex_digest();
}

}  // namespace vemra::updates
