/*
 * Tests the wording of errors, where message() gives the outermost text alone and chain() appends
 * the causes, separated by a colon and a space. The helpers differ in whether they keep the cause
 * as a separate link or fold it into their own message, and the cases pin that choice down for
 * each one.
 */
#include "utils/errors.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

namespace vemra {
namespace {

TEST(Errors, FixedMessagesAndTheirCauses) {
  struct Case {
    Error error;
    std::string message;
    std::string chain;
  };
  // The first two helpers keep the cause apart, so message and chain differ; the language and
  // directory helpers fold it in, so both texts are equal. The rest have no cause to show.
  const Case cases[] = {
      {errors::invalid_release_version(Error("unexpected character 'x'")), "invalid release version",
       "invalid release version: unexpected character 'x'"},
      {errors::invalid_indexed_folder(Error("invalid digit found in string")), "invalid indexed folder",
       "invalid indexed folder: invalid digit found in string"},
      {errors::could_not_select_language(Error("no translation for zh-CN")),
       "could not select language: no translation for zh-CN", "could not select language: no translation for zh-CN"},
      {errors::could_not_open_containing_directory(Error::from_errno(ENOENT)),
       "could not open containing directory: No such file or directory (os error 2)",
       "could not open containing directory: No such file or directory (os error 2)"},
      {errors::plugin_vm_lock_poisoned(), "plugin VM lock poisoned", "plugin VM lock poisoned"},
      {errors::double_ctrl_state_unavailable(), "double-Ctrl hotkey state is unavailable",
       "double-Ctrl hotkey state is unavailable"},
      {errors::double_ctrl_sender_unavailable(), "double-Ctrl hotkey sender is unavailable",
       "double-Ctrl hotkey sender is unavailable"},
      {errors::path_invalid_utf8(), "path contains invalid UTF-8 characters", "path contains invalid UTF-8 characters"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.chain(), c.chain);
  }
}

TEST(Errors, OsErrorWithContextIsOneFlatMessage) {
  Error e = errors::os_error_with_context("write Vemra sign-in startup entry", EACCES);
  EXPECT_EQ(e.message(), "write Vemra sign-in startup entry: Permission denied (os error 13)");
  // The system text is part of the message, so there is no cause to walk to, yet the numeric code
  // stays readable through os_code().
  EXPECT_EQ(e.cause(), nullptr);
  EXPECT_EQ(e.os_code(), EACCES);
}

TEST(Errors, ContextChainsShowOutermostFirst) {
  // Each context call wraps what came before, so the last one, "fetch icon", becomes the message
  // and the first error ends the chain.
  Error e = errors::input_exceeds_byte_limit().context("read HTTP response").context("fetch icon");
  EXPECT_EQ(e.message(), "fetch icon");
  EXPECT_EQ(e.chain(), "fetch icon: read HTTP response: input exceeds byte limit");
}

}  // namespace
}  // namespace vemra
