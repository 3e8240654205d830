/*
 * Finds the default recording folder by asking the desktop for its music folder through
 * `xdg-user-dir MUSIC`. The answer is waited for no longer than the timeout and is discarded on
 * any failure. A relative answer or the bare home folder falls back to home + "/Music", and the
 * result gets a subfolder appended.
 */
#include "core/RecordingFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
// The desktop's answer should come at once; a tool that hangs is not waited for.
constexpr int kAnswerTimeoutMs = 2000;

std::string homeFolder() {
  // HOME is taken only when absolute; otherwise the password database entry for the current user
  // is used.
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) return user->pw_dir;
  return {};
}

// What `xdg-user-dir MUSIC` prints, without its line break; empty when it cannot be asked.
std::string askDesktopForMusicFolder() {
  int pipeEnds[2];
  // O_CLOEXEC keeps both pipe ends out of the child except as the stdout that adddup2 installs.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  char tool[] = "xdg-user-dir";
  char which[] = "MUSIC";
  char* argv[] = {tool, which, nullptr};
  pid_t child = -1;
  const int spawned = ::posix_spawnp(&child, tool, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  std::string answer;
  if (spawned == 0) {
    char buffer[512];
    bool ended = false;
    pollfd readable{pipeEnds[0], POLLIN, 0};
    // Output is capped near 4096 bytes, and each wait lasts at most 2000 ms; a timeout leaves
    // `ended` false.
    while (answer.size() < 4096 && ::poll(&readable, 1, kAnswerTimeoutMs) > 0) {
      const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      ended = got <= 0;
      if (ended) break;
      answer.append(buffer, size_t(got));
    }
    // A child that has not finished is killed so the waitpid below cannot block.
    if (!ended) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A timeout, an abnormal exit or a nonzero status discards whatever was read.
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) answer.clear();
  }
  ::close(pipeEnds[0]);
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  return answer;
}
} // namespace

std::string defaultRecordingFolder() {
  const std::string home = homeFolder();
  std::string music = askDesktopForMusicFolder();
  // xdg-user-dir answers the home folder itself for a folder the desktop does not set.
  auto same = [](std::string a, std::string b) {
    while (a.size() > 1 && a.back() == '/') a.pop_back();
    while (b.size() > 1 && b.back() == '/') b.pop_back();
    return a == b;
  };
  // For example, "/home/a/" compares equal to "/home/a" once trailing slashes are trimmed, so it
  // falls back to "/home/a/Music".
  if (music.empty() || music[0] != '/' || same(music, home)) {
    if (home.empty()) return {};
    music = home + "/Music";
  }
  return music + "/Ostrel";
}
