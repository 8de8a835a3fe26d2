// The settings: music and effects volume, the feedback sounds, the phone's
// buzz and the left-handed layout. One panel serves the settings screen
// (from the main menu) and the pause card (over a dish); every change applies
// at once and is kept in the records.
#include "shell/settings.hpp"

#include <algorithm>

#include "platform/registrations.hpp"
#include "shell/game_root.hpp"

namespace gk {

namespace {

GameRoot& game() { return *GameRoot::get(); }

constexpr int kVolumeStep = 10;
constexpr Color kInk{74, 44, 26, 255};
constexpr Color kRiceWhite{255, 253, 246, 255};

// A switch of the panel: its field on the game root.
struct Switch {
    const char* child;
    bool (*get)(const GameRoot&);
    void (*flip)(GameRoot&);
};
const Switch kSwitches[] = {
    {"feedback", [](const GameRoot& g) { return g.feedbackOn != 0; },
     [](GameRoot& g) { g.feedbackOn = g.feedbackOn ? 0 : 1; }},
    {"vibration", [](const GameRoot& g) { return g.vibrationOn; }, [](GameRoot& g) { g.vibrationOn = !g.vibrationOn; }},
    {"lefthand", [](const GameRoot& g) { return g.leftHanded; }, [](GameRoot& g) { g.leftHanded = !g.leftHanded; }},
};

struct Volume {
    const char* key;
    int GameRoot::*field;
};
const Volume kVolumes[] = {{"music", &GameRoot::musicVolume}, {"effects", &GameRoot::effectsVolume}};

class SettingsPanel : public Clip {
public:
    SettingsPanel() {
        script(1, [this] {
            stop();
            for (const Volume& v : kVolumes) {
                const std::string key = v.key;
                int GameRoot::*field = v.field;
                regs_.on(child(key + "minus"), Ev::Release, key + "minusfn",
                         [this, field](const Event&) { change(field, -kVolumeStep); });
                regs_.on(child(key + "plus"), Ev::Release, key + "plusfn",
                         [this, field](const Event&) { change(field, +kVolumeStep); });
                game().buttons(*this, {(key + "minus").c_str(), (key + "plus").c_str()});
            }
            for (const Switch& s : kSwitches) {
                auto flip = s.flip;
                regs_.on(child(s.child), Ev::Release, std::string(s.child) + "fn", [this, flip](const Event&) {
                    flip(game());
                    changed();
                });
                game().buttons(*this, {s.child});
            }
            regs_.on(child("btdone"), Ev::Release, "btdonefn", [this](const Event&) { close(); });
            game().buttons(*this, {"btdone"});
            show();
        });
    }

private:
    void change(int GameRoot::*field, int by) {
        GameRoot& g = game();
        g.*field = std::clamp(g.*field + by, 0, 100);
        changed();
    }
    void changed() {
        game().settingsChanged();
        game().feedback("click");
        show();
    }
    void show() {
        const GameRoot& g = game();
        for (const Volume& v : kVolumes)
            if (auto* t = as<TextField>(child(std::string(v.key) + "value")))
                t->text = std::to_string(g.*v.field) + "%";
        for (const Switch& s : kSwitches) {
            DisplayObject* sw = child(s.child);
            if (!sw) continue;
            const bool on = s.get(g);
            if (DisplayObject* o = sw->child("on")) o->visible = on;
            if (DisplayObject* o = sw->child("off")) o->visible = !on;
            if (auto* t = as<TextField>(sw->child("label"))) {
                t->text = on ? "On" : "Off";
                t->color = on ? kRiceWhite : kInk;
            }
        }
    }
    // Done: whoever holds the panel answers `closesettings` (the settings
    // screen goes back to the menu, the pause card takes the panel away).
    void close() { callParent("closesettings"); }
    Registrations regs_{*this};  // its buttons, which go with the panel
};

class SettingsScreen : public Clip {
public:
    SettingsScreen() {
        method("backdo", [this] { backdo(); });
        method("closesettings", [this] { backdo(); });
        script(1, [this] {
            // The menu's music plays on.
            regs_.on(child("btback"), Ev::Release, "btbackfn", [this](const Event&) { backdo(); });
            game().buttons(*this, {"btback"});
        });
    }

private:
    void backdo() {
        regs_.clear();
        game().callMC("menu");
    }
    Registrations regs_{*this};
};

}  // namespace

void registerSettings(ClassRegistry& reg) {
    reg.add<SettingsPanel>("settings_panel");
    reg.add<SettingsScreen>("settings");
    reg.leadsTo("settings", {"menu"});
}

}  // namespace gk
