/*
 * Thin dlopen wrappers that accept a null library.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>

// RTLD_NOW makes unresolved symbols fail here, not at a later call.
void* dynlib_open(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

void* dynlib_symbol(void* library, const char* name) {
  return library ? dlsym(library, name) : nullptr;
}

void dynlib_close(void* library) {
  if (library) dlclose(library);
}
