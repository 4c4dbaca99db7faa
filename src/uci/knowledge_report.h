#pragma once

// The "info string" lines that tell the GUI which opening book and which
// endgame library are in use: at the first "isready", and at an "isready"
// after a setoption of "BookFile" or "OwnBook" (the book's line) or of
// "Bitbases Path" (the library's line).

// Both lines due again, as at start-up.
void knowledge_report_reset();

// A setoption of the named option was carried out.
void knowledge_report_option_set(const char* name);

// Prints the lines that are due; run by "isready" on an idle engine, before
// "readyok".
void knowledge_report_due();
