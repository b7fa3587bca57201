#include "diagrams/diagram_hooks.h"

DiagramHooks& GetDiagramHooks() {
  static DiagramHooks hooks;
  return hooks;
}
