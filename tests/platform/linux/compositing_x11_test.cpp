#include "platform/compositing.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/x11_session.h"

namespace vemra::platform {
namespace {

// Waits with a generous deadline for the answer the compositor's start or end should give.
bool becomes(bool expected) {
  return test::wait_until([expected] { return desktop_composites_windows() == expected; });
}

TEST(CompositingX11, FollowsTheCompositingManager) {
  test::X11Session session({.window_manager = true});
  EXPECT_FALSE(desktop_composites_windows());
  const pid_t compositor = session.spawn({"xcompmgr"});
  EXPECT_TRUE(becomes(true));
  session.stop(compositor);
  EXPECT_TRUE(becomes(false));
}

TEST(CompositingX11, NoDisplayMeansNoCompositor) {
  test::ScopedEnv display("DISPLAY", ":2147483");
  EXPECT_FALSE(desktop_composites_windows());
}

}  // namespace
}  // namespace vemra::platform
