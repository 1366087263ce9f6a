// The end signals while a window-system message box is open. The box is a
// child process the caller waits for (as SDL's is); a stand-in child that
// notes the signal and goes on waiting plays it, since a real box needs a
// desktop with fonts.
#include "platform/host/box_watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/host/end_signals.h"
#include "tests/platform/host/host_test_support.h"

namespace {

namespace Host = Platform::Host;
using BoxWatchTest = host_test::HostTest;

// A child that waits until it is killed: the box nobody answers. It keeps
// the parent's handlers, which only note SIGTERM and SIGINT.
pid_t StartStandInBox() {
  const pid_t pid = fork();
  if (pid == 0) {
    for (;;) pause();
  }
  return pid;
}

// Waits for the child as the box's caller does: waitpid again after every
// interruption, for as long as it takes. Nothing else ends the child, so
// the box ends only when the watch ends it (a watch that does not hangs
// the test until its CTest time limit, on any machine).
int WaitLikeTheBoxCaller(pid_t pid) {
  int status = 0;
  pid_t rc;
  do {
    rc = waitpid(pid, &status, 0);
  } while (rc == -1 && errno == EINTR);
  return rc == pid ? status : -1;
}

// Hostile-game attacks on the end of the program: one signal while a start-up
// box is open (a game whose data brings up a box before its first frame)
// must end the program in order at once, as from a frame.
struct EndAttackRow {
  const char* attack;
  int signal;
};

TEST_F(BoxWatchTest, OneEndSignalClosesAnOpenBox) {
  const EndAttackRow rows[] = {
      {"SIGTERM while a start-up box is open", SIGTERM},
      {"SIGINT (Ctrl+C) while a start-up box is open", SIGINT},
  };
  for (const EndAttackRow& row : rows) {
    SCOPED_TRACE(row.attack);
    // A child of the program's own from before the box (a desktop opener):
    // not the box's, left alone.
    const pid_t earlier = StartStandInBox();
    ASSERT_GT(earlier, 0);
    int status = 0;
    {
      Host::EndSignalBoxWatch watch;  // installs the handlers: a start-up box comes before the platform starts
      const pid_t box = StartStandInBox();
      ASSERT_GT(box, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(waitpid(box, &status, WNOHANG), 0) << "the box waits for a button";
      kill(getpid(), row.signal);
      status = WaitLikeTheBoxCaller(box);
      EXPECT_TRUE(watch.Ended());
    }
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFSIGNALED(status));
    // The signal stays caught: the program ends in order at its next look.
    EXPECT_TRUE(Host::EndSignalCaught());
    EXPECT_EQ(waitpid(earlier, &status, WNOHANG), 0) << "a child from before the box was ended";
    kill(earlier, SIGKILL);
    waitpid(earlier, &status, 0);
    Host::RestoreEndSignalHandlers();
  }
}

// A box answered before any signal: the watch ends nothing and says so.
TEST_F(BoxWatchTest, ABoxAnsweredWithoutASignalIsLeftAlone) {
  int status = 0;
  {
    Host::EndSignalBoxWatch watch;
    const pid_t box = fork();
    if (box == 0) _exit(3);  // the box answered
    ASSERT_GT(box, 0);
    status = WaitLikeTheBoxCaller(box);
    EXPECT_FALSE(watch.Ended());
  }
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_FALSE(Host::EndSignalCaught());
  Host::RestoreEndSignalHandlers();
}

}  // namespace
