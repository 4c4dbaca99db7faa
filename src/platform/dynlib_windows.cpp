#include "platform/dynlib.h"

#include <windows.h>

#include <string>

namespace {

bool is_absolute(const std::string& path) {
  return (path.size() >= 3 && path[1] == ':' && path[2] == '\\') ||
         (path.size() >= 2 && path[0] == '\\' && path[1] == '\\');
}

}  // namespace

void* dynlib_open(const char* path) {
  // The system's own separators, so that the folder of the library is
  // recognised and the libraries it depends on are looked for beside it
  // (which the loader allows for absolute names only).
  std::string name(path);
  for (char& c : name)
    if (c == '/') c = '\\';
  const DWORD flags = is_absolute(name) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
  // A failed load stays quiet instead of showing an error box.
  DWORD old_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
  HMODULE module = LoadLibraryExA(name.c_str(), nullptr, flags);
  SetThreadErrorMode(old_mode, nullptr);
  return reinterpret_cast<void*>(module);
}

void* dynlib_symbol(void* library, const char* name) {
  if (!library) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void dynlib_close(void* library) {
  if (library) FreeLibrary(static_cast<HMODULE>(library));
}
