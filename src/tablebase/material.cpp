/*
 * Turns the counts of men in a Material into names, lookup keys and canonical form, and works out
 * which sets lead to which. A set and its twin share one canonical form, chosen by compare_sides:
 * material_successors passes its results through it, while material_sets keeps only the sets
 * already in it. Names list the kinds in the order of TB_KIND_LETTERS, and material_parse finds a
 * kind again by its letter's place there.
 */
#include "tablebase/material.h"

#include <algorithm>
#include <cctype>

int Material::men() const { return 2 + side_men(0) + side_men(1); }

int Material::side_men(int colour) const {
  int sum = 0;
  for (int kind = 0; kind < TB_KINDS; ++kind) sum += count[colour][kind];
  return sum;
}

bool Material::has_pawns() const { return count[0][TB_PAWN] + count[1][TB_PAWN] > 0; }

std::string material_name(const Material& material) {
  std::string name;
  for (int colour = 0; colour < 2; ++colour) {
    if (colour == 1) name += 'v';
    name += 'K';
    for (int kind = 0; kind < TB_KINDS; ++kind)
      name.append(material.count[colour][kind], TB_KIND_LETTERS[kind]);
  }
  return name;
}

std::optional<Material> material_parse(std::string_view name) {
  const std::size_t split = name.find_first_of("vV");
  if (split == std::string_view::npos) return std::nullopt;
  Material material;
  // The cut is at the first v; a second one falls into black's part and is refused below, being no
  // kind letter.
  const std::string_view sides[2] = {name.substr(0, split), name.substr(split + 1)};
  for (int colour = 0; colour < 2; ++colour) {
    std::string_view side = sides[colour];
    if (side.empty() || std::toupper(static_cast<unsigned char>(side[0])) != 'K')
      return std::nullopt;
    for (char letter : side.substr(1)) {
      const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
      // The search ends before the last letter, K, so a second king on one side is refused.
      const char* found = std::find(TB_KIND_LETTERS, TB_KIND_LETTERS + TB_KINDS, upper);
      if (found == TB_KIND_LETTERS + TB_KINDS) return std::nullopt;
      // Tested at each letter, so that a long text is refused before the 8-bit count could wrap.
      if (++material.count[colour][found - TB_KIND_LETTERS] > TB_MAX_MEN) return std::nullopt;
    }
  }
  if (material.men() > TB_MAX_MEN) return std::nullopt;
  return material;
}

Material material_twin(const Material& material) {
  Material twin;
  twin.count[0] = material.count[1];
  twin.count[1] = material.count[0];
  return twin;
}

namespace {

// Compares the two sides: more men first, then the strongest men first.
// Positive when white is the stronger side.
int compare_sides(const Material& material) {
  // The number of men outweighs their kind: KRvKBN gives 1 - 2 = -1, so its canonical form is
  // KBNvKR although white has the rook.
  const int men = material.side_men(0) - material.side_men(1);
  if (men != 0) return men;
  for (int kind = 0; kind < TB_KINDS; ++kind) {
    const int more = material.count[0][kind] - material.count[1][kind];
    if (more != 0) return more;
  }
  // Equal sides give 0, which makes a set such as KRvKR canonical; it is its own twin.
  return 0;
}

}  // namespace

bool material_is_canonical(const Material& material) { return compare_sides(material) >= 0; }

Material material_canonical(const Material& material) {
  return material_is_canonical(material) ? material : material_twin(material);
}

std::uint32_t material_key(const Material& material) {
  // White's queens are the highest of ten digits and black's pawns the lowest: KQvKP gives 4^9 + 1
  // = 262145. A digit holds at most 3, which is all that five men with two kings allow, and ten
  // digits take 20 bits.
  std::uint32_t key = 0;
  for (int colour = 0; colour < 2; ++colour)
    for (int kind = 0; kind < TB_KINDS; ++kind) key = key * 4 + material.count[colour][kind];
  return key;
}

std::vector<Material> material_successors(const Material& material) {
  std::vector<Material> found;
  auto add = [&](Material next) {
    // Made canonical before the search, so that a set reached in both colourings is listed once.
    next = material_canonical(next);
    if (next.men() > 2 && std::find(found.begin(), found.end(), next) == found.end())
      found.push_back(next);
  };
  for (int colour = 0; colour < 2; ++colour)
    for (int kind = 0; kind < TB_KINDS; ++kind) {
      if (material.count[colour][kind] == 0) continue;
      Material captured = material;  // the man of this kind taken by the other side
      --captured.count[colour][kind];
      add(captured);
      if (kind != TB_PAWN) continue;
      // Promotions start from `captured`, where the pawn is already gone: KPvKR gives KQvKR, and
      // with the rook taken KQvK.
      for (int promoted = TB_QUEEN; promoted <= TB_KNIGHT; ++promoted) {
        Material plain = captured;  // a pawn of this colour promotes ...
        ++plain.count[colour][promoted];
        add(plain);
        for (int taken = 0; taken < TB_KINDS; ++taken) {  // ... taking a man of the other side
          if (plain.count[1 - colour][taken] == 0) continue;
          Material capture = plain;
          --capture.count[1 - colour][taken];
          add(capture);
        }
      }
    }
  return found;
}

std::vector<Material> material_sets(int max_men) {
  max_men = std::min(max_men, TB_MAX_MEN);
  std::vector<Material> sets;
  // Every split of up to max_men - 2 men between the sides, each side's men
  // as counts of the five kinds.
  std::vector<std::array<std::uint8_t, TB_KINDS>> sides;
  // Each loop leaves the later kinds what remains of 3 men, the most one side can have besides its
  // king. This makes 56 splits; the pairs with too many men are dropped below.
  for (int q = 0; q <= 3; ++q)
    for (int r = 0; r <= 3 - q; ++r)
      for (int b = 0; b <= 3 - q - r; ++b)
        for (int n = 0; n <= 3 - q - r - b; ++n)
          for (int p = 0; p <= 3 - q - r - b - n; ++p)
            sides.push_back({static_cast<std::uint8_t>(q), static_cast<std::uint8_t>(r),
                             static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(n),
                             static_cast<std::uint8_t>(p)});
  for (const auto& white : sides)
    for (const auto& black : sides) {
      Material material;
      material.count[0] = white;
      material.count[1] = black;
      if (material.men() < 3 || material.men() > max_men || !material_is_canonical(material))
        continue;
      sets.push_back(material);
    }
  // Captures lower the number of men and promotions the number of pawns, so
  // this order puts every successor first.
  std::stable_sort(sets.begin(), sets.end(), [](const Material& a, const Material& b) {
    const int pawns_a = a.count[0][TB_PAWN] + a.count[1][TB_PAWN];
    const int pawns_b = b.count[0][TB_PAWN] + b.count[1][TB_PAWN];
    if (a.men() != b.men()) return a.men() < b.men();
    if (pawns_a != pawns_b) return pawns_a < pawns_b;
    // Sets equal in men and pawns cannot lead to one another, so the name only fixes an order
    // among them.
    return material_name(a) < material_name(b);
  });
  return sets;
}
