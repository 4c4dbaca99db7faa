#pragma once

// No book file open, zero entries.
void book_reset();
