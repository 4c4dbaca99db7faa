#pragma once

// Run-time loading of a shared library. Handles are opaque; null means none.
void* dynlib_open(const char* path);
void* dynlib_symbol(void* library, const char* name);
void dynlib_close(void* library);
