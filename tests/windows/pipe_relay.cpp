// pipe_relay.exe PROGRAM [ARGUMENTS]: runs PROGRAM with its standard input on
// a pipe of Windows' own, as a Windows GUI connects an engine, and copies
// this process's standard input into it. Output and error are handed over
// as they are. Ends with PROGRAM's exit code.
//
// Wanted under wine: a process started from Linux gets its input on a Linux
// pipe, which the Windows calls cannot look into; the relay puts a real
// Windows pipe between the test and the engine.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

HANDLE child_input = nullptr;

DWORD WINAPI copy_input(LPVOID) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    DWORD put = 0;
    if (!WriteFile(child_input, buffer, got, &put, nullptr)) break;
  }
  CloseHandle(child_input);  // the engine meets the end of its input
  return 0;
}

HANDLE inheritable(DWORD which) {
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), GetStdHandle(which), GetCurrentProcess(), &copy, 0, TRUE,
                  DUPLICATE_SAME_ACCESS);
  return copy;
}

// The command line after the relay's own name.
char* program_command_line() {
  char* line = GetCommandLineA();
  bool quoted = false;
  for (; *line != '\0'; ++line) {
    if (*line == '"') quoted = !quoted;
    if (*line == ' ' && !quoted) break;
  }
  while (*line == ' ') ++line;
  return line;
}

}  // namespace

int main() {
  char* command = program_command_line();
  if (*command == '\0') {
    std::fprintf(stderr, "usage: pipe_relay.exe PROGRAM [ARGUMENTS]\n");
    return 2;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  HANDLE read_end = nullptr;
  if (!CreatePipe(&read_end, &child_input, &attributes, 0)) {
    std::fprintf(stderr, "pipe_relay: CreatePipe(): error %lu\n", GetLastError());
    return 2;
  }
  SetHandleInformation(child_input, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = read_end;
  startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
  startup.hStdError = inheritable(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "pipe_relay: CreateProcess(%s): error %lu\n", command, GetLastError());
    return 2;
  }
  CloseHandle(read_end);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  CreateThread(nullptr, 0, copy_input, nullptr, 0, nullptr);

  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 2;
  GetExitCodeProcess(process.hProcess, &code);
  // The copying thread may still wait for input that never comes.
  ExitProcess(code);
}
