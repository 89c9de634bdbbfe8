/*
 * Maps each edge to a short name and keeps that name as one string under the current user's root,
 * so the edge read back at the next start is the one last saved.
 */
#include "deskband/panel_edge.h"

#include "vexil/registry.h"

namespace deskband {

namespace {

vexil::registry_string store() {
  return vexil::registry_string(vexil::registry_root::current_user, "Software\\zemyomusic\\DeskBand\\Edge");
}

}  // namespace

const char* edgeName(Edge edge) {
  switch (edge) {
    case Edge::Bottom:
      return "bottom";
    case Edge::Top:
      return "top";
    case Edge::Left:
      return "left";
    case Edge::Right:
      return "right";
  }
  return "bottom";
}

// Only the three non-default names are matched; an empty, unknown or "bottom" value gives Bottom.
Edge savedEdge() {
  const std::string v = store().read();
  for (Edge e : {Edge::Top, Edge::Left, Edge::Right})
    if (v == edgeName(e)) return e;
  return Edge::Bottom;
}

void saveEdge(Edge edge) {
  store().write(edgeName(edge));
}

}  // namespace deskband
