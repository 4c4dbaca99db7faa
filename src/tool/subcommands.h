#pragma once

// Each subcommand gets the arguments after its own name and returns the exit code.
int tool_perft(int argc, char** argv);
int tool_key(int argc, char** argv);
int tool_eval(int argc, char** argv);
int tool_bench(int argc, char** argv);
int tool_book(int argc, char** argv);
int tool_tables(int argc, char** argv);
