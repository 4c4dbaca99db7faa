#pragma once

#include <cstdio>

// Standard input and output unbuffered, so that every write reaches the GUI
// at once and a read takes only what it returns; on systems that tell text
// from binary streams both are binary, so that the bytes are the same
// everywhere (a carriage return before a newline is the line reader's task).
void standard_streams_prepare();

// For tools that print their own lines beside a chatty library: a second
// stream on the real standard output, after which standard output itself
// goes to the null device. Returns stdout unchanged when that fails.
std::FILE* standard_output_divert();

// For a library that writes to standard error what is no error: standard
// error goes to the null device until restored with what mute returned
// (-1 when it could not be muted, and restore then does nothing).
int standard_error_mute();
void standard_error_restore(int saved);
