#pragma once
// The windowed game: an SDL2 window letterboxed at the 1280×720 design size,
// SDL_mixer sound, mouse, touch, keys and tilt, at a fixed 30 frames a second.
#include <cstdint>
#include <map>
#include <string>

#include "script.hpp"

namespace gk {

struct WindowOptions {
    uint64_t seed = 0;         // 0: pick one from the clock
    std::string record;        // write the session's input as a replayable script
    std::string trace;         // write the game's state after every frame
    std::string startScreen;   // open this screen at once (developer screens)
    std::string demoScript;    // play this script's input in the window
    bool fullscreen = false;
    long long maxFrames = -1;  // quit after this many frames (smoke tests)
};

int runWindowed(const AssetLibrary& lib, const ClassRegistry& reg, const GameHooks& hooks,
                const WindowOptions& opt);

// SDL_mixer back end. Without an audio device the game runs silent.
class MixerSound : public SoundSink {
public:
    explicit MixerSound(const AssetLibrary& lib);
    ~MixerSound() override;
    int play(const std::string& name, int times, const std::string& role) override;
    void stop(int channel) override;
    void pause(bool paused) override;
    bool open() const { return open_; }

private:
    const AssetLibrary& lib_;
    bool open_ = false;
    struct Playing {
        int channel;
        void* chunk;
    };
    std::map<std::string, void*> chunks_;
    std::map<int, Playing> handles_;
    void* music_ = nullptr;  // the background track, streamed
    int musicHandle_ = 0;
    int next_ = 1;
};

}  // namespace gk
