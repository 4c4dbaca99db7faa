#pragma once

#include <cstddef>
#include <cstdio>

// One line to the GUI, formatted like printf; the newline is added.
void uci_send(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Message to standard error, then exit code 1. Every format ends with "\n".
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads one line of at most size - 1 characters (a longer line comes in
// pieces), without its newline. False at the end of the input; a read error
// is fatal.
bool my_file_read_line(char* buffer, std::size_t size, std::FILE* stream);
