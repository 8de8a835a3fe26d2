#pragma once
// What must hold after every random event: one screen in the holder, no
// handler left behind by a screen or control that has gone, no clock below
// 0, no number gone NaN. Shared by the soak test and the long soak.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "shell/game_root.hpp"

namespace gk::soak {

// Every screen of the game that is in this build.
inline std::vector<std::string> screens(const ClassRegistry& reg) {
    static const char* all[] = {"menu_first",  "menu",         "choose_style",    "introoo_12",    "choose_menu_forone",
                                "login",       "choose_char",  "funstuff_random", "vsMode",        "controls_lab",
                                "game_matoom", "game_takrai",  "game_baitoey",    "game_somtum",   "game_tomyum",
                                "game_masman", "game_mamuang", "game_sarim",      "game_kanomtom", "cookbook",
                                "settings"};
    std::vector<std::string> out;
    for (const char* s : all)
        if (reg.find(s)) out.push_back(s);
    return out;
}

inline std::string badNumber(const DisplayObject& o) {
    for (auto& [name, ref] : o.fields()) {
        bool bad = false;
        if (auto* d = std::get_if<double*>(&ref))
            bad = std::isnan(**d);
        else if (auto* od = std::get_if<std::optional<double>*>(&ref))
            bad = **od && std::isnan(***od);
        else if (auto* v = std::get_if<std::vector<double>*>(&ref))
            for (double x : **v) bad = bad || std::isnan(x);
        if (bad) return "field '" + name + "' is NaN";
    }
    for (auto& c : o.children())
        if (auto why = badNumber(*c); !why.empty()) return (c->name.empty() ? "?" : c->name) + "." + why;
    return {};
}

// "" when all holds; otherwise what does not. Records the screens seen.
inline std::string check(GameRoot& root, Stage& stage, std::set<std::string>& seen) {
    DisplayObject* holder = root.mc();
    if (!holder || holder->children().size() != 1)
        return "the holder has " + std::to_string(holder ? holder->children().size() : 0) + " screens";
    Clip* screen = root.screen();
    if (!screen) return "the holder holds no screen";
    seen.insert(screen->className());
    if (auto left = stage.offStageHandlers(); !left.empty()) return "handler left behind: " + left.front();
    if (auto t = screen->findField("timee")) {
        if (auto* d = std::get_if<double*>(&*t); d && **d < 0) return "the clock is below 0";
        if (auto* i = std::get_if<int*>(&*t); i && **i < 0) return "the clock is below 0";
    }
    if (auto why = badNumber(root); !why.empty()) return why;
    return {};
}

}  // namespace gk::soak
