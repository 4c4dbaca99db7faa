#pragma once

// Drives a child process over pipes as a GUI would: lines to its standard
// input, lines back from its standard output, its standard error and exit
// code at the end.

#include <string>
#include <vector>

class EngineProcess {
 public:
  explicit EngineProcess(const std::string& binary, const std::vector<std::string>& args = {});
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  void send(const std::string& line);  // the newline is added
  void close_input();

  // Next output line; false on timeout or end of output.
  bool read_line(std::string& line, int timeout_ms);
  // Reads until a line starting with prefix and returns it; every line read,
  // that one included, is appended to seen. Empty on timeout or end of output.
  std::string wait_for(const std::string& prefix, int timeout_ms,
                       std::vector<std::string>* seen = nullptr);
  // Every output line until the end of output (or the timeout).
  std::vector<std::string> read_all(int timeout_ms);

  // Exit code (or 128 + signal); -1 when still running after the timeout.
  int wait_exit(int timeout_ms);
  std::string stderr_text();  // everything written to standard error so far
  // Ends the process at once (SIGKILL), as a crash or a killed job would.
  void kill_now();

 private:
  bool fill(int timeout_ms);
  int pid_ = -1;
  int in_fd_ = -1, out_fd_ = -1, err_fd_ = -1;
  std::string out_buffer_, err_buffer_;
  bool out_closed_ = false;
  int exit_code_ = -1;
};

// Runs a program to completion with the given standard input; output and
// exit code.
struct RunResult {
  int exit_code;
  std::string out;
  std::string err;
};
RunResult run_program(const std::string& binary, const std::vector<std::string>& args,
                      const std::string& input, int timeout_ms = 60000);
