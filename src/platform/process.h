#pragma once

// Ends the process at once with the given exit code: no clean-up runs, and
// threads still searching are not waited for. Standard error and output are
// unbuffered, so nothing written is lost.
[[noreturn]] void process_exit(int code);
