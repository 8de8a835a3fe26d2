#include "dishes/dishes.hpp"

namespace gk {
void registerDishes(ClassRegistry&) {}
}  // namespace gk
