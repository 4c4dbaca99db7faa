#pragma once

#include <atomic>
#include <cstdint>

struct SearchLimits {
  bool infinite = false;
  bool has_depth_limit = false;
  std::int32_t max_depth = 0;
  std::int32_t multipv_max = 0;
  std::atomic<bool> threads_quit{false};
  bool has_time_limit = false;
  double time_limit_soft = 0.0;
  double time_limit_hard = 0.0;
};

extern SearchLimits search_limits;
