#pragma once

// True when a line can be read from standard input without blocking, or when
// the input has ended or failed (the next read then reports it). Never blocks.
bool stdin_has_input();
