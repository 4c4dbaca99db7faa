#pragma once

// "go ...": computes the limits and runs the whole search on this thread.
void parse_go(char* line);

// The final "info" lines and "bestmove" of the search that has just ended.
void search_report_best();
