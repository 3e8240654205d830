/*
 * Forks a child that takes the extra environment variables and an optional output file, then execs
 * the program. running() and wait() collect its exit without blocking, and terminate(), which the
 * destructor calls, ends it with SIGTERM and then SIGKILL.
 */
#include "ChildProcess.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                           const std::string& outputFile) {
  pid_ = fork();
  if (pid_ == 0) {
    for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
    if (!outputFile.empty()) {
      int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
      }
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execvp searches PATH for argv[0]; if it returns, the child exits with 127, which wait() then
    // reports as the status.
    execvp(args[0], args.data());
    _exit(127);
  }
}

ChildProcess::~ChildProcess() { terminate(); }

bool ChildProcess::running() {
  // reaped_ stops a second waitpid on a child that has already been collected.
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
  waitFor([this] { return !running(); }, timeout);
  return reaped_ ? status_ : -1;
}

void ChildProcess::terminate() {
  if (!running()) return;
  kill(pid_, SIGTERM);
  if (wait(std::chrono::milliseconds(3000)) == -1 && running()) {
    kill(pid_, SIGKILL);
    wait(std::chrono::milliseconds(3000));
  }
}
