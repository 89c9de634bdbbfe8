#pragma once
// The screen edge the member put the mini panel at, kept between runs in the per-user store.
#include <string>

namespace deskband {

enum class Edge { Bottom, Top, Left, Right };

Edge savedEdge();
void saveEdge(Edge edge);
const char* edgeName(Edge edge);
inline bool upright(Edge edge) {
  return edge == Edge::Left || edge == Edge::Right;
}

}  // namespace deskband
