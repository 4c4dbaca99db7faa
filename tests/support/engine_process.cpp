/*
 * Starts a child process on three pipes and lets a test talk to it line by line under timeouts.
 * Reading takes one path: wait_for and read_all call read_line, which cuts lines out of
 * out_buffer_ and calls fill to poll for more. fill collects standard error as well, so a child
 * that writes much there is not stalled while the test waits for output. exit_code_ stays -1 until
 * wait_exit has reaped the child, and the destructor and kill_now go by it to know whether pid_
 * may still be signalled.
 */
#include "support/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Reads until the pipe is empty for now, so fd must be non-blocking or the loop would hang. Only a
// read of 0 bytes sets closed; an error such as EAGAIN leaves it alone.
void drain(int fd, std::string& into, bool& closed) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) closed = true;
    return;
  }
}

}  // namespace

EngineProcess::EngineProcess(const std::string& binary, const std::vector<std::string>& args) {
  // Writing to a child that has exited then fails in send instead of killing the test program.
  signal(SIGPIPE, SIG_IGN);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must not keep the write end of its own input, or it would never see end of input
    // after close_input.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
  fcntl(out_fd_, F_SETFL, O_NONBLOCK);
  fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

EngineProcess::~EngineProcess() {
  // A reaped pid may already belong to another process, so only a child not yet waited for is
  // killed.
  if (exit_code_ < 0 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_fd_, out_fd_, err_fd_})
    if (fd >= 0) close(fd);
}

void EngineProcess::send(const std::string& line) {
  std::string text = line + "\n";
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0 && in_fd_ >= 0) {
    ssize_t n = write(in_fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the engine has gone; the test sees it in its output
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void EngineProcess::close_input() {
  if (in_fd_ >= 0) close(in_fd_);
  in_fd_ = -1;
}

bool EngineProcess::fill(int timeout_ms) {
  if (out_closed_) return false;
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  int ready = poll(fds, 2, timeout_ms);
  if (ready <= 0) return false;
  bool err_closed = false;
  if (fds[1].revents) drain(err_fd_, err_buffer_, err_closed);
  if (fds[0].revents) drain(out_fd_, out_buffer_, out_closed_);
  return true;
}

bool EngineProcess::read_line(std::string& line, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    size_t newline = out_buffer_.find('\n');
    if (newline != std::string::npos) {
      line = out_buffer_.substr(0, newline);
      out_buffer_.erase(0, newline + 1);
      return true;
    }
    long long left = deadline - now_ms();
    if (left <= 0 || out_closed_) {
      // At end of output a last line without a newline is still handed out. After a mere timeout
      // the partial line stays in out_buffer_ for the next call.
      if (out_closed_ && !out_buffer_.empty()) {
        line = out_buffer_;
        out_buffer_.clear();
        return true;
      }
      return false;
    }
    fill(static_cast<int>(left));
  }
}

std::string EngineProcess::wait_for(const std::string& prefix, int timeout_ms,
                                    std::vector<std::string>* seen) {
  long long deadline = now_ms() + timeout_ms;
  std::string line;
  for (;;) {
    long long left = deadline - now_ms();
    // With no time left, read_line still returns lines that are already buffered.
    if (left < 0) left = 0;
    if (!read_line(line, static_cast<int>(left))) return "";
    if (seen) seen->push_back(line);
    if (line.compare(0, prefix.size(), prefix) == 0) return line;
  }
}

std::vector<std::string> EngineProcess::read_all(int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  std::vector<std::string> lines;
  std::string line;
  for (;;) {
    long long left = deadline - now_ms();
    if (left < 0) left = 0;
    if (!read_line(line, static_cast<int>(left))) return lines;
    lines.push_back(line);
  }
}

int EngineProcess::wait_exit(int timeout_ms) {
  if (exit_code_ >= 0) return exit_code_;
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A child ended by SIGKILL (9) gives 137.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      bool closed = false;
      drain(err_fd_, err_buffer_, closed);
      return exit_code_;
    }
    if (now_ms() >= deadline) return -1;
    fill(10);
  }
}

void EngineProcess::kill_now() {
  if (exit_code_ >= 0 || pid_ <= 0) return;
  kill(pid_, SIGKILL);
  wait_exit(10000);
}

std::string EngineProcess::stderr_text() {
  bool closed = false;
  drain(err_fd_, err_buffer_, closed);
  return err_buffer_;
}

RunResult run_program(const std::string& binary, const std::vector<std::string>& args,
                      const std::string& input, int timeout_ms) {
  EngineProcess process(binary, args);
  if (!input.empty()) {
    std::string text = input;
    // send adds a newline, so one is taken off first: "a\n" and "a" both arrive as "a\n".
    if (text.back() == '\n') text.pop_back();
    process.send(text);
  }
  process.close_input();
  RunResult result;
  std::vector<std::string> lines = process.read_all(timeout_ms);
  for (const std::string& line : lines) result.out += line + "\n";
  result.exit_code = process.wait_exit(timeout_ms);
  result.err = process.stderr_text();
  return result;
}
