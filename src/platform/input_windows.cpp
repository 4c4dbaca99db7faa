#include "platform/input.h"

#include <windows.h>

namespace {

enum class InputKind { Unknown, Console, Pipe, Other };

InputKind input_kind = InputKind::Unknown;
HANDLE input_handle = nullptr;

void classify_input() {
  input_handle = GetStdHandle(STD_INPUT_HANDLE);
  input_kind = InputKind::Other;
  if (input_handle == nullptr || input_handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (GetConsoleMode(input_handle, &mode)) {
    input_kind = InputKind::Console;
    // Mouse and window events would only fill the queue looked at below.
    SetConsoleMode(input_handle, mode & ~static_cast<DWORD>(ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT));
  } else if (GetFileType(input_handle) == FILE_TYPE_PIPE) {
    input_kind = InputKind::Pipe;
  }
}

bool pipe_has_input() {
  DWORD available = 0;
  if (PeekNamedPipe(input_handle, nullptr, 0, nullptr, &available, nullptr)) return available > 0;
  switch (GetLastError()) {
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      // A pipe the system cannot look into: waiting for the search to end
      // is better than blocking in the middle of it.
      return false;
    default:
      return true;  // the writer has gone (end of input) or the read will fail
  }
}

bool console_has_input() {
  // The console hands a line over only once Enter is pressed, so a line is
  // ready exactly when an Enter key press waits among the input events.
  DWORD count = 0;
  if (!GetNumberOfConsoleInputEvents(input_handle, &count)) return true;
  if (count == 0) return false;
  INPUT_RECORD events[256];
  DWORD read = 0;
  if (!PeekConsoleInputA(input_handle, events, count < 256 ? count : 256, &read)) return true;
  for (DWORD i = 0; i < read; ++i) {
    const INPUT_RECORD& event = events[i];
    if (event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown &&
        event.Event.KeyEvent.uChar.AsciiChar == '\r')
      return true;
  }
  // A queue longer than looked at holds a whole line more often than not.
  return count > 256;
}

}  // namespace

bool stdin_has_input() {
  if (input_kind == InputKind::Unknown) classify_input();
  switch (input_kind) {
    case InputKind::Console: return console_has_input();
    case InputKind::Pipe: return pipe_has_input();
    default: return true;  // a file or device: a read never waits for a writer
  }
}
