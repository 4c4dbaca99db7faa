#pragma once

// FEN text of table positions, for the tools.

#include <string>

#include "tablebase/position.h"

// Reads the board and side to move of a FEN text with two to five men (the
// castling field must be "-" or absent; an en-passant square is refused
// when a capture there would be legal, since the tables hold no such
// right). False with the reason for anything else, or for a position that
// cannot arise (no king of a side, a pawn on the first or last rank, the
// side not to move in check).
bool men_from_fen(const std::string& fen, TableMen& men, std::string& error);

std::string men_to_fen(const TableMen& men);
