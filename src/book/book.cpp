#include "book/book.h"

void book_reset() {}
