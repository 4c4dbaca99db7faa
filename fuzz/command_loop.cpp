// Fuzz target: the command loop of the real engine binary fed arbitrary lines.
//
// Each input is sent, as it is, to a fresh engine process (the sanitizer
// build of vorn) whose input then ends. The end of input stops any search at
// its next poll, so searches stay short whatever the lines ask for. The
// process must end by itself with exit code 0, or with exit code 1 and one of
// the messages a bad command may provoke: a bad FEN, an impossible position,
// a go keyword without its value. A signal, a sanitizer report, another exit
// code or message, or a process still running after the time limit is a
// crash of this target.
//
// Only one thing is changed in the input: a "Hash" above 64 MiB becomes 64,
// so that thousands of runs do not each allocate and clear a gigabyte.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fatal_trap.h"

extern char** environ;

namespace {

constexpr int RUN_LIMIT_MS = 30000;
constexpr long HASH_LIMIT_MB = 64;

bool equal_nocase(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

// The line with a "Hash" value above the limit brought down to it; the name
// and value are found as the engine finds them.
std::string limit_hash(const std::string& line) {
  if (line.rfind("setoption ", 0) != 0) return line;
  const std::size_t name = line.find("name "), value = line.find("value ");
  if (name == std::string::npos || value == std::string::npos || value < name + 6) return line;
  if (!equal_nocase(line.substr(name + 5, value - 1 - (name + 5)), "hash")) return line;
  if (std::atol(line.c_str() + value + 6) <= HASH_LIMIT_MB) return line;
  return line.substr(0, value + 6) + std::to_string(HASH_LIMIT_MB);
}

std::string prepare_input(const std::uint8_t* data, std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  std::string out;
  std::size_t at = 0;
  while (at < raw.size()) {
    std::size_t end = raw.find('\n', at);
    const bool last = end == std::string::npos;
    if (last) end = raw.size();
    out += limit_hash(raw.substr(at, end - at));
    if (!last) out += '\n';
    at = end + 1;
  }
  return out;
}

bool is_expected_fatal(const std::string& message) {
  if (message == "parse_go(): missing argument\n") return true;
  if (message == "board_init_list(): illegal position\n") return true;
  int pos = -1, consumed = 0;
  return std::sscanf(message.c_str(), "board_from_fen(): bad FEN (pos=%d)\n%n", &pos, &consumed) == 1 &&
         static_cast<std::size_t>(consumed) == message.size() && pos >= 0;
}

std::string show(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\n' || (c >= 32 && c < 127)) out += static_cast<char>(c);
    else out += "\\x" + std::string{"0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 15]};
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A pipe whose reader died must not kill the fuzzer.
  signal(SIGPIPE, SIG_IGN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = prepare_input(data, size);

  int in_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) fuzz_fail("pipe: %s", std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  // Sanitizer reports get exit codes of their own; memory refused by the
  // allocator comes back as a null pointer, as from the C library.
  std::string asan = "ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:exitcode=86";
  std::string ubsan = "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=87";
  char* child_env[] = {asan.data(), ubsan.data(), nullptr};
  char binary[] = VORN_BINARY;
  char* argv[] = {binary, nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, binary, &actions, nullptr, argv, child_env);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(err_pipe[1]);
  if (spawned != 0) fuzz_fail("cannot start %s: %s", binary, std::strerror(spawned));

  // The input fits the pipe (libFuzzer's -max_len keeps it small), so it is
  // written whole before anything is read back.
  std::size_t written = 0;
  while (written < input.size()) {
    const ssize_t n = write(in_pipe[1], input.data() + written, input.size() - written);
    if (n <= 0) break;  // the engine ended before reading everything: judged below
    written += static_cast<std::size_t>(n);
  }
  close(in_pipe[1]);

  std::string err;
  bool timed_out = false;
  for (int waited = 0;;) {
    pollfd pfd{err_pipe[0], POLLIN, 0};
    const int ready = poll(&pfd, 1, 100);
    if (ready > 0) {
      char buffer[4096];
      const ssize_t n = read(err_pipe[0], buffer, sizeof buffer);
      if (n <= 0) break;
      err.append(buffer, static_cast<std::size_t>(n));
    } else if ((waited += 100) >= RUN_LIMIT_MS) {
      timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
  }
  close(err_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) fuzz_fail("the engine still runs %d ms after its input ended; input:\n%s", RUN_LIMIT_MS, show(input).c_str());
  if (WIFSIGNALED(status))
    fuzz_fail("the engine died of signal %d; stderr:\n%s\ninput:\n%s", WTERMSIG(status), err.c_str(), show(input).c_str());
  const int code = WEXITSTATUS(status);
  if (code == 0 && err.empty()) return 0;
  if (code == 1 && is_expected_fatal(err)) return 0;
  fuzz_fail("the engine ended with exit code %d; stderr:\n%s\ninput:\n%s", code, err.c_str(), show(input).c_str());
}
