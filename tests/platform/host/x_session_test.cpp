// The X sessions the window tests start: a session is ready only once a
// window mapped then shows, as the runner's does the moment the session is
// ready. Each wait is for a condition, bounded only to turn a hang into a
// failure.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/host/x_session.h"

namespace {

// A window mapped once, right as a session with openbox is ready, is shown
// with the keys, in session after session. Mended: the session was ready
// once openbox named itself, early in its start, and a window mapped before
// that start was done stayed unmapped until another event reached openbox
// (the runner waited in SDL for its window to show, and the player found no
// box).
TEST(XSessionTest, AWindowMappedAsASessionWithOpenboxIsReadyShowsWithTheKeys) {
  for (int session = 1; session <= 3; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    x_session::Session x(true);
    X_SESSION_OR_SKIP(x.Ready(), x.Why());
    EXPECT_TRUE(x_session::NewWindowShowsWithTheKeys());
  }
}

}  // namespace
