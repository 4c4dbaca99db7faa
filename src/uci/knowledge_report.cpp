/*
 * Keeps a flag for each knowledge source: setting a related option raises it, and the next report
 * prints that source's description and lowers it.
 */
#include "uci/knowledge_report.h"

#include "base/io.h"
#include "base/options.h"
#include "bitbase/bitbase.h"
#include "book/book.h"
#include "syzygy/syzygy.h"

namespace {

bool book_due = true;
bool library_due = true;
// Only after the client names Syzygy folders: without them there is nothing to say.
bool syzygy_due = false;

constexpr int LINE_BYTES = 1024;

}  // namespace

void knowledge_report_reset() {
  book_due = true;
  library_due = true;
  syzygy_due = false;
}

// Goes by the name alone, so setting an option to the value it already has makes its line due
// again.
void knowledge_report_option_set(const char* name) {
  if (string_equal_nocase(name, "BookFile") || string_equal_nocase(name, "OwnBook")) book_due = true;
  if (string_equal_nocase(name, "Bitbases Path")) library_due = true;
  if (string_equal_nocase(name, "SyzygyPath")) syzygy_due = true;
}

void knowledge_report_due() {
  char text[LINE_BYTES];
  if (book_due) {
    // The text is made here, not when the option was set: two changes before one report give one
    // line.
    book_describe(text, sizeof text);
    uci_send("info string %s", text);
    book_due = false;
  }
  if (library_due) {
    bitbase_describe(text, sizeof text);
    uci_send("info string %s", text);
    library_due = false;
  }
  if (syzygy_due) {
    syzygy_describe(text, sizeof text);
    uci_send("info string %s", text);
    syzygy_due = false;
  }
}
