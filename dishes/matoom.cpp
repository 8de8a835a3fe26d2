// The bael fruit drink, `game_matoom`: stir the bael pieces in the pan (the
// tilt pushes one of them about), then the drink heats, is sweetened and
// poured.
#include <algorithm>

#include "dishes/dishes_table.hpp"

namespace gk::dish {

namespace {

constexpr double kTiltFactor = 15;
constexpr double kTiltMs = 50;
// Where the tilted piece may go, in dish coordinates.
constexpr double kTiltLeft = 235, kTiltRight = 977, kTiltTop = 170, kTiltBottom = 480;

// One axis of a tilt sample: the piece moves 15 px per g of the sample in
// the direction the tilt changed; an unchanged value moves nothing.
double tiltStep(double now, double before) {
    const double size = kTiltFactor * std::abs(now);
    if (now < before) return -size;
    if (now > before) return size;
    return 0;
}

}  // namespace

void matoomTilt(DishScreen& d, double ax, double ay) {
    std::optional<double>& tmpX = d.extra("tmpX");
    std::optional<double>& tmpY = d.extra("tmpY");
    DisplayObject* piece = d.child("matoom_chin1");
    if (piece) {
        if (tmpX) piece->x += tiltStep(ax, *tmpX);
        if (tmpY) piece->y += tiltStep(ay, *tmpY);
    }
    tmpX = ax;
    tmpY = ay;
    if (piece) {
        piece->x = std::clamp(piece->x, kTiltLeft, kTiltRight);
        piece->y = std::clamp(piece->y, kTiltTop, kTiltBottom);
    }
}

const DishInfo& matoomInfo() {
    static const DishInfo info{
        .cls = "game_matoom",
        .clockStart = 120,
        .divisor = 150,
        .closing = {},  // frame 8: the drink in its glass
        .steps =
            {
                // 1: stir the pieces with the ladle.
                stirring(
                    SmallLadle{.base = 6,
                               .handler = "gmatoom",
                               .increment = 0.05,
                               .pieces = {.pieces = {"matoom_chin1", "matoom_chin2", "matoom_chin3", "matoom_chin4"},
                                          .pan = "stage_pan",
                                          .handler = "stir_matoom"},
                               .hintTimer = HintTimer{.hint = "m1", .ms = 2000, .handler = "re", .field = "ti"}}),
                // 2: the pieces roast in the pan.
                animation(/*showCur=*/true),
                // 3: the roasted pieces go into the water pot.
                animation(),
                // 4: hold the heat in its band.
                heating({}),
                // 5: the water boils.
                animation(),
                // 6: the sugar into the water.
                dropping({.ingredient = "sugar",
                          .target = "waterbaitoey",
                          .hint = "m3",
                          .dragNames = DropParams::DragFirst}),
                // 7: tip the pot.
                pouring({.clip = "pour_takrai", .hint = "m4", .callback = "fnNext2"}),
            },
        // Tilt sampling lives as long as the dish screen.
        .start =
            [](DishScreen& d) {
                d.screen().tilt("onAccUpdate", kTiltMs, [&d](double ax, double ay) { matoomTilt(d, ax, ay); });
            },
        .extraFields = {"tmpX", "tmpY"},
    };
    return info;
}

}  // namespace gk::dish
