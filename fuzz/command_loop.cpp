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
// The output is read too: every line must be one the engine writes (banner,
// id, option, uciok, readyok, info, bestmove with a move in coordinate
// notation), and when the engine ends without a fatal error every "isready"
// it read before "quit" must have had its "readyok".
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

// A line as the command loop sees it: up to the first zero byte, without a
// carriage return at its end.
std::string as_read(const std::string& raw) {
  std::string line = raw.substr(0, raw.find('\0'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The number of "isready" lines before the first "quit".
int isready_before_quit(const std::string& input) {
  int count = 0;
  std::size_t at = 0;
  while (at < input.size()) {
    std::size_t end = input.find('\n', at);
    if (end == std::string::npos) end = input.size();
    const std::string line = as_read(input.substr(at, end - at));
    if (line == "quit") break;
    if (line == "isready") ++count;
    at = end + 1;
  }
  return count;
}

bool is_move_text(const std::string& text) {
  // "0000" (and "null") stand for no move: the answer when there is no legal one.
  if (text == "null" || text == "0000") return true;
  if (text.size() != 4 && text.size() != 5) return false;
  const bool squares = text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8' &&
                       text[2] >= 'a' && text[2] <= 'h' && text[3] >= '1' && text[3] <= '8';
  return squares && (text.size() == 4 || std::strchr("nbrq", text[4]) != nullptr);
}

bool is_engine_line(const std::string& line) {
  for (const char* prefix : {"id name ", "id author ", "option name ", "info ", "Vorn ", "by "})
    if (line.rfind(prefix, 0) == 0) return true;
  for (const char* whole : {"uciok", "readyok", "EgbbProbe not Loaded!", "illegal position!"})
    if (line == whole) return true;
  if (line.rfind("bestmove ", 0) != 0) return false;
  const std::string rest = line.substr(9);
  const std::size_t blank = rest.find(' ');
  if (blank == std::string::npos) return is_move_text(rest);
  return is_move_text(rest.substr(0, blank)) && rest.compare(blank, 8, " ponder ") == 0 &&
         is_move_text(rest.substr(blank + 8));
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

  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
    fuzz_fail("pipe: %s", std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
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
  close(out_pipe[1]);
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

  std::string out, err;
  bool timed_out = false;
  pollfd pfds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_streams = 2;
  for (int waited = 0; open_streams > 0;) {
    const int ready = poll(pfds, 2, 100);
    if (ready > 0) {
      for (int i = 0; i < 2; ++i) {
        if (pfds[i].fd < 0 || pfds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = read(pfds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
          close(pfds[i].fd);
          pfds[i].fd = -1;
          --open_streams;
        }
      }
    } else if ((waited += 100) >= RUN_LIMIT_MS) {
      timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
  }
  for (const pollfd& p : pfds)
    if (p.fd >= 0) close(p.fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out)
    fuzz_fail("the engine still runs %d ms after its input ended; input:\n%s", RUN_LIMIT_MS,
              show(input).c_str());
  if (WIFSIGNALED(status))
    fuzz_fail("the engine died of signal %d; stderr:\n%s\ninput:\n%s", WTERMSIG(status), err.c_str(),
              show(input).c_str());
  const int code = WEXITSTATUS(status);
  const bool clean_end = code == 0 && err.empty();
  if (!clean_end && !(code == 1 && is_expected_fatal(err)))
    fuzz_fail("the engine ended with exit code %d; stderr:\n%s\ninput:\n%s", code, err.c_str(),
              show(input).c_str());
  int readyok = 0;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    if (!is_engine_line(line))
      fuzz_fail("the engine wrote \"%s\"; input:\n%s", show(line).c_str(), show(input).c_str());
    if (line == "readyok") ++readyok;
    at = end + 1;
  }
  if (clean_end && readyok != isready_before_quit(input))
    fuzz_fail("%d readyok for %d isready; input:\n%s", readyok, isready_before_quit(input),
              show(input).c_str());
  return 0;
}
