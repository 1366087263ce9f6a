// Why a file cannot be written, as the cause line under a write-error box
// tells it: a read-only file system is named as such, not as a missing
// permission (the player looked at the folder's rights).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "temp_folder.h"

namespace {

// A refusal as "kind path" (the kinds the platform names; the words are the
// catalogue's, above this layer).
std::string Described(const Platform::WriteRefusal& refusal) {
  switch (refusal.kind) {
    case Platform::WriteRefusalKind::None: return "none";
    case Platform::WriteRefusalKind::ReadOnlyFileSystem: return "read-only " + refusal.path;
    case Platform::WriteRefusalKind::NoPermission: return "no permission " + refusal.path;
    default: return "other " + refusal.path;
  }
}

bool WriteSmallFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// The reasons WriteRefusalReason gives for files under `folder` mounted
// read-only, asked in a child process with a mount namespace of its own
// (nothing outside it sees the mount). Empty when the machine gives no such
// namespace.
std::string ReasonsUnderReadOnlyMount(const std::string& folder, const std::string& file) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(2);
    WriteSmallFile("/proc/self/setgroups", "deny");
    if (!WriteSmallFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteSmallFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      _exit(3);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(4);
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(5);
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) _exit(6);
    const std::string reasons = Described(Platform::WriteRefusalReason(folder + "/" + file)) + "\n" +
                                Described(Platform::WriteRefusalReason(folder + "/Save/SaveData01.sav"));
    const bool written = ::write(pipeFds[1], reasons.data(), reasons.size()) == static_cast<ssize_t>(reasons.size());
    _exit(written ? 0 : 7);
  }
  ::close(pipeFds[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return out;
}

TEST(WriteRefusal, AReadOnlyFileSystemIsNamedAsSuch) {
  TempFolder dir;
  dir.Write("Game.ini", "[DEFAULT]\r\n");
  const std::string reasons = ReasonsUnderReadOnlyMount(dir.path(), "Game.ini");
  if (reasons.empty()) GTEST_SKIP() << "no user and mount namespace on this machine";
  EXPECT_EQ(reasons, "read-only " + dir.path() + "\nread-only " + dir.path());
  // Outside the namespace the folder takes files.
  EXPECT_EQ(Described(Platform::WriteRefusalReason(dir.path() + "/Game.ini")), "none");
}

}  // namespace
