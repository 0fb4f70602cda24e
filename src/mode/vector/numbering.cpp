/*
 * Decides which (component, node) pairs remain unknowns and numbers them: kept applies the wall
 * rules to one node, unknowns walks the nodes in the fixed order, and Numbering inverts that list
 * into one lookup table per component.
 */
#include "mode/vector/numbering.hpp"

namespace quarnelite::mode::vector {

bool kept(const CrossSection& cs, Component c, std::size_t ix, std::size_t iy) {
  // On west/east edges Hx is normal (an electric wall removes it) and Hy
  // tangential (a magnetic wall removes it); on south/north the reverse.
  const Edge normal_gone = c == Component::Hx ? Edge::Electric : Edge::Magnetic;
  const Edge tangential_gone = c == Component::Hx ? Edge::Magnetic : Edge::Electric;
  // The four tests are independent, so a corner node goes when either adjoining edge removes the
  // component.
  if (ix == 0 && cs.edge(Side::West) == normal_gone) return false;
  if (ix == cs.nx() - 1 && cs.edge(Side::East) == normal_gone) return false;
  if (iy == 0 && cs.edge(Side::South) == tangential_gone) return false;
  if (iy == cs.ny() - 1 && cs.edge(Side::North) == tangential_gone) return false;
  return true;
}

std::vector<Unknown> unknowns(const CrossSection& cs) {
  std::vector<Unknown> list;
  list.reserve(2 * cs.nx() * cs.ny());
  for (const Component c : {Component::Hx, Component::Hy})
    for (std::size_t ix = 0; ix < cs.nx(); ++ix)
      for (std::size_t iy = 0; iy < cs.ny(); ++iy)
        if (kept(cs, c, ix, iy)) list.emplace_back(c, ix * cs.ny() + iy);
  return list;
}

Numbering::Numbering(const CrossSection& cs)
    : list_(unknowns(cs)), nx_(cs.nx()), ny_(cs.ny()), edges_(cs.edges()) {
  // Every entry starts as kNone, which index turns into none for pairs a wall removed.
  for (auto& t : table_) t.assign(nx_ * ny_, kNone);
  for (std::size_t i = 0; i < list_.size(); ++i)
    table_[static_cast<std::size_t>(list_[i].first)][list_[i].second] = i;
}

}  // namespace quarnelite::mode::vector
