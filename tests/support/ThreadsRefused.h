// Test helpers that make the system refuse some calls on one thread (and the threads it starts
// after), so a test can see what code does when the system says no. The rest of the process is
// unaffected.
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <initializer_list>
#include <thread>
#include <vector>

// From now on the calling thread, and the threads it starts, get `error` from the system calls
// `calls`. False when the refusal could not be set up.
inline bool refuseSystemCalls(std::initializer_list<long> calls, int error) {
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  // Each listed call jumps over the checks after it and the "allow" to the refusal.
  int left = static_cast<int>(calls.size());
  for (long call : calls) {
    --left;
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), static_cast<unsigned char>(left + 1), 0));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)));
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  // Without flags the filter holds for this thread only (and threads it starts later).
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

// Runs `body` on a thread of its own on which the system refuses to start threads (clone and
// clone3 answer EAGAIN, as when a process has run out of threads). False when the refusal could
// not be set up (then `body` did not run).
template <class Body> bool runWithThreadsRefused(Body body) {
  bool refused = false;
  std::thread([&] {
    refused = refuseSystemCalls({SYS_clone3, SYS_clone}, EAGAIN);
    if (refused) body();
  }).join();
  return refused;
}
