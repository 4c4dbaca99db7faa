#pragma once

// Material sets of the endgame tables: how many men of each kind each side
// has besides its king, their names ("KRBvKR"), the colour-reversed twin,
// and the order in which sets must be generated.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Kinds of men besides the king, in the order set names list them.
enum TableKind : std::uint8_t { TB_QUEEN, TB_ROOK, TB_BISHOP, TB_KNIGHT, TB_PAWN, TB_KING };
inline constexpr int TB_KINDS = 5;        // kinds besides the king
inline constexpr int TB_MAX_MEN = 5;      // kings included
inline constexpr const char TB_KIND_LETTERS[] = "QRBNPK";

struct Material {
  std::array<std::array<std::uint8_t, TB_KINDS>, 2> count{};  // [colour][kind], colour 0 white

  int men() const;  // kings included
  int side_men(int colour) const;  // that side's men besides its king
  bool has_pawns() const;
  friend bool operator==(const Material&, const Material&) = default;
};

// "KQRvKB": each side's king and men, strongest first. The set name of the
// pawnless ending with the kings alone is "KvK".
std::string material_name(const Material& material);

// Reads a name such as "KRBvKR" (letters in any order after each king, case
// as written); empty when the text names no set of 2 to TB_MAX_MEN men.
std::optional<Material> material_parse(std::string_view name);

// The same men with the colours exchanged.
Material material_twin(const Material& material);

// A set and its twin are generated and stored once, under the name of the
// one whose white side is the stronger (more men, then the stronger men).
bool material_is_canonical(const Material& material);
Material material_canonical(const Material& material);

// Every canonical set of 3 to max_men men, in an order in which each set
// comes after every set its captures and promotions lead to.
std::vector<Material> material_sets(int max_men);

// The canonical sets one capture or promotion leads to from this set
// (without the bare kings), deduplicated.
std::vector<Material> material_successors(const Material& material);

// A small number for a set, unique among sets of up to TB_MAX_MEN men, for
// lookups: the counts written as digits in base 4.
std::uint32_t material_key(const Material& material);
