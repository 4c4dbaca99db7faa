/*
 * Allocates, frees and empties the per-thread score tables; threads without a table keep a null
 * pointer, which memo_tables_forget skips.
 */
#include "eval/memo.h"

#include <cstdlib>
#include <cstring>

#include "base/options.h"

EvalMemo* memo_tables[EVAL_THREAD_LIMIT];

void memo_tables_allocate(int thread_count) {
  memo_tables_free();
  for (int t = 0; t < thread_count && t < EVAL_THREAD_LIMIT; ++t)
    memo_tables[t] = static_cast<EvalMemo*>(my_malloc(MEMO_ENTRIES * sizeof(EvalMemo)));
  // Zeroed slots have known equal to 0, the mark of an empty slot.
  memo_tables_forget();
}

void memo_tables_free() {
  for (EvalMemo*& table : memo_tables) {
    std::free(table);
    table = nullptr;
  }
}

void memo_tables_forget() {
  for (EvalMemo* table : memo_tables)
    if (table != nullptr) std::memset(table, 0, MEMO_ENTRIES * sizeof(EvalMemo));
}
