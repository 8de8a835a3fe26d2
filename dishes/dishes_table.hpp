#pragma once
// The step tables of the dishes, one function per dish screen.
#include "dishes/steps.hpp"

namespace gk::dish {

const DishInfo& takraiInfo();
const DishInfo& matoomInfo();
const DishInfo& masmanInfo();
const DishInfo& mamuangInfo();
const DishInfo& baitoeyInfo();
const DishInfo& somtumInfo();
const DishInfo& tomyumInfo();
const DishInfo& sarimInfo();
const DishInfo& kanomtomInfo();

// The bael drink's tilt steering of one sample (ax, ay); exposed for its checks.
void matoomTilt(DishScreen& d, double ax, double ay);

}  // namespace gk::dish
