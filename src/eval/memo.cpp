#include "eval/memo.h"

#include <cstdlib>
#include <cstring>

#include "base/options.h"

EvalMemoTable memo_tables[EVAL_THREAD_LIMIT];

void memo_tables_allocate(int thread_count) {
  memo_tables_free();
  for (int t = 0; t < thread_count && t < EVAL_THREAD_LIMIT; ++t)
    memo_tables[t].entries = static_cast<EvalMemo*>(my_malloc(MEMO_ENTRIES * sizeof(EvalMemo)));
  memo_tables_forget();
}

void memo_tables_free() {
  for (EvalMemoTable& table : memo_tables) {
    std::free(table.entries);
    table.entries = nullptr;
  }
}

void memo_tables_forget() {
  for (EvalMemoTable& table : memo_tables)
    if (table.entries != nullptr) std::memset(table.entries, 0, MEMO_ENTRIES * sizeof(EvalMemo));
}
