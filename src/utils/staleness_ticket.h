// "Is this answer still wanted?" for one concern (a query run, a detail load, a menu …). Work
// started for the concern takes a token; its answer, handed back to the thread that owns the
// ticket, applies only while that token is current. Issuing the next token, or invalidating,
// makes every older one stale. Not locked: it belongs to one thread (the UI's event loop).
#pragma once

#include <cstdint>

namespace vemra {

class StalenessTicket {
 public:
  // Tokens grow by one with every issue; 0 is the token before any work.
  using Token = std::uint64_t;

  Token issue() { return ++current_; }
  // Every token issued so far goes stale, without work of its own to carry the next one.
  void invalidate() { ++current_; }
  Token current() const { return current_; }
  bool is_current(Token token) const { return token == current_; }

 private:
  Token current_ = 0;
};

}  // namespace vemra
