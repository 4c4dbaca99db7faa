#pragma once

// The engine binary started without its book, with some set-up commands,
// and ready: it has answered "isready".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_process.h"

struct BooklessEngine {
  explicit BooklessEngine(const std::vector<std::string>& setup = {}) : process(VORN_BINARY) {
    process.send("setoption name OwnBook value false");
    for (const std::string& line : setup) process.send(line);
    process.send("isready");
    EXPECT_EQ(process.wait_for("readyok", 60000), "readyok");
  }
  EngineProcess process;
};
