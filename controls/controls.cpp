#include "controls/controls.hpp"

namespace gk {
void registerControls(ClassRegistry&) {}
}  // namespace gk
