#include "platform/double_tap.h"

#include <gtest/gtest.h>

#include <vector>

namespace vemra::platform {
namespace {

struct Key {
  bool down;
  CtrlKey key;
  std::uint32_t time;
};

// Feeds the events and counts the double taps.
int taps(const std::vector<Key>& keys, DoubleCtrlState state = {}) {
  int fired = 0;
  for (const Key& k : keys) fired += state.on_key(k.down, k.key, k.time) ? 1 : 0;
  return fired;
}

constexpr CtrlKey L = CtrlKey::Left;
constexpr CtrlKey R = CtrlKey::Right;
constexpr CtrlKey X = CtrlKey::Other;

TEST(DoubleCtrlState, Sequences) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    int toggles;
  };
  const Case cases[] = {
      {"DoubleTapFiresWithin500ms", {{true, L, 1000}, {false, L, 1050}, {true, L, 1550}}, 1},
      {"DoubleTapAt501msDoesNotFire", {{true, L, 1000}, {false, L, 1050}, {true, L, 1551}}, 0},
      {"CtrlCDuringFirstPressIsNoTap",
       {{true, L, 0}, {true, X, 20}, {false, L, 40}, {false, X, 50}, {true, L, 100}}, 0},
      {"KeyBetweenTapsDisarms", {{true, L, 0}, {false, L, 40}, {true, X, 60}, {true, L, 100}}, 0},
      {"KeyReleaseBetweenTapsDoesNotDisarm",
       {{true, L, 0}, {false, L, 40}, {false, X, 60}, {true, L, 100}}, 1},
      {"BothCtrlKeysHeldAreOneTap",
       {{true, L, 0}, {true, R, 10}, {false, L, 30}, {false, R, 40}, {true, R, 100}}, 1},
      {"ThreeTapsOneToggle",
       {{true, L, 0}, {false, L, 50}, {true, L, 100}, {false, L, 150}, {true, L, 200}}, 1},
      {"FourTapsTwoToggles",
       {{true, L, 0}, {false, L, 50}, {true, L, 100}, {false, L, 150}, {true, L, 200},
        {false, L, 250}, {true, L, 300}},
       2},
      {"HeldAfterTapFiresOnce",
       {{true, L, 0}, {false, L, 50}, {true, L, 100}, {true, L, 130}, {true, L, 160},
        {true, L, 190}},
       1},
      {"LatePressStartsNewPair",
       {{true, L, 0}, {false, L, 50}, {true, L, 900}, {false, L, 950}, {true, L, 1200}}, 1},
      {"DuplicateReleaseIsNothing",
       {{true, L, 0}, {false, L, 50}, {false, L, 50}, {true, L, 300}}, 1},
      {"DuplicateReleaseAfterFireDoesNotArm",
       {{true, L, 0}, {false, L, 50}, {true, L, 100}, {false, L, 150}, {false, L, 150},
        {true, L, 200}},
       1},
      {"ReleaseWithoutPressIsNothing", {{false, L, 0}, {true, L, 100}}, 0},
      {"ClockWrapAround",
       {{true, L, 0xFFFFFF00u}, {false, L, 0xFFFFFF80u}, {true, L, 0x00000100u}}, 1},
      {"ClockWrapAroundTooLate",
       {{true, L, 0xFFFFFF00u}, {false, L, 0xFFFFFF80u}, {true, L, 0x00000175u}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(taps(c.keys), c.toggles) << c.name;
}

TEST(DoubleCtrlState, ResetForgetsArmedTap) {
  DoubleCtrlState state;
  state.on_key(true, L, 0);
  state.on_key(false, L, 50);
  ASSERT_TRUE(state.armed());
  state.reset();
  EXPECT_FALSE(state.on_key(true, L, 100));
}

}  // namespace
}  // namespace vemra::platform
