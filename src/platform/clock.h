#pragma once

// Seconds on a monotonic wall clock; only differences are meaningful.
double clock_wall_seconds();

// Processor time used by the whole process, in seconds.
double clock_cpu_seconds();
