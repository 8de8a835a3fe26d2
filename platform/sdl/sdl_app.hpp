#pragma once
// The windowed game: an SDL2 window letterboxed at the 1280×720 design size,
// SDL_mixer sound, mouse, touch, keys and tilt, at a fixed 30 frames a second.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "headless/script.hpp"

struct Mix_Chunk;

namespace gk {

struct WindowOptions {
    std::optional<uint64_t> seed;    // none: pick one from the clock
    std::ostream* record = nullptr;  // write the session's input as a replayable script
    std::ostream* trace = nullptr;   // write the game's state after every frame
    std::string startScreen;         // open this screen at once (developer screens)
    std::vector<std::string> demo;   // play this script's input in the window
    bool fullscreen = false;
    long long maxFrames = -1;          // quit after this many frames (smoke tests)
    std::ostream* frameLog = nullptr;  // write one line per presented frame here
    std::string edge;                  // the symbol drawn around the stage on screens of another shape
    // Loads what the game plays from (the asset library), while the display
    // starts; false: it could not, and no window opens.
    std::function<bool()> prepare;
    // The browser's game has quit: there the program's main never gets control
    // back, so what it does after the window closes (putting its outputs in place) runs here.
    std::function<void()> quitInBrowser;
};

// The tilt the game reads, in g: x along the screen to the right and y down it, the way
// a ball on the screen would roll (the arrow keys' directions on a desktop). It comes
// from an accelerometer reading in m/s² on the device's own axes (x to its right, y to
// its top, gravity read as an upward pull, as Android and browsers report it), with the
// screen turned by `screenAngle` degrees from the device's natural orientation.
Vec2 tiltFromAccelerometer(double ax, double ay, int screenAngle);

// Opens the window and plays until the player quits. On the desktop this loops over
// WindowedGame::frame; in a browser the page calls the same frame step at its display
// rate and this returns at once, leaving the game running.
int runWindowed(const AssetLibrary& lib, const ClassRegistry& reg, const GameHooks& hooks, const WindowOptions& opt);

// The windowed game as one frame step, so a desktop loop and a browser's animation
// frames drive the same code.
class WindowedGame {
public:
    WindowedGame(const AssetLibrary& lib, const ClassRegistry& reg, const GameHooks& hooks, const WindowOptions& opt);
    ~WindowedGame();
    WindowedGame(const WindowedGame&) = delete;
    WindowedGame& operator=(const WindowedGame&) = delete;

    // Non-zero when the window or the game could not be made (the exit code).
    int failed() const;
    enum class Step { Drew, Idle, Paused, Quit };
    // Handles the waiting events, runs the frames that fell due and draws.
    Step frame();
    // Work between frames until `until`: the picture cache's uploads and
    // letting go, then making ahead the pictures and labels of what can come
    // next. frame() does it in the waits it sees, until 3 ms before the next
    // frame; a browser also calls it after each step, in the rest of the
    // game frame.
    void between(std::chrono::steady_clock::time_point until);

    // Runs one line of the headless runner's vocabulary on the running game (input now,
    // `print` answered at once); returns what it printed, or "error: …" for a bad line.
    std::string command(const std::string& line);
    // A reading of a motion sensor outside SDL (a browser's device motion), as for
    // tiltFromAccelerometer. From the first reading on, the arrow keys no longer tilt.
    void sensorReading(double ax, double ay, int screenAngle);
    // The sound files that came after the start are all there (MixerSound::soundsArrived).
    void soundsArrived();
    // The device's back gesture or button (a browser's history back): the game's
    // Escape, which pauses a dish and goes back on other screens. It shows no key hints.
    void back();

private:
    Step frameStep();
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Loads an effect in the mixer's format, keeping only the converted sound
// (nullptr when it cannot be read; SDL_mixer says why).
Mix_Chunk* loadEffect(const std::string& path);

// SDL_mixer back end. Without an audio device the game runs silent.
class MixerSound : public SoundSink {
public:
    explicit MixerSound(const AssetLibrary& lib);
    ~MixerSound() override;
    int play(const std::string& name, int times, const std::string& role) override;
    void stop(int channel) override;
    void pause(bool paused) override;
    void volume(const std::string& role, double level) override;
    bool open() const { return open_; }
    // The library's sound files have all arrived (setSoundsLater): the track
    // asked for while its file was still to come starts now, and the files'
    // problems are reported.
    void soundsArrived();
    // Waits until the music thread has carried out everything asked of it (tests).
    void settle();

private:
    static constexpr int kFeedbackChannels = 2;
    static constexpr int kEffectChannels = 8;
    const AssetLibrary& lib_;
    bool open_ = false;
    int nextFeedback_ = 0;  // the feedback channel to take when both play
    int nextFeedbackHandle_ = -1;
    struct Playing {
        int channel;
        void* chunk;
    };
    std::map<std::string, void*> chunks_;
    std::map<int, Playing> handles_;
    int musicHandle_ = 0;
    // Before the sounds arrive: the track asked for (its handle 0 when none waits).
    bool arrived_ = false;
    struct Waiting {
        int handle = 0;
        std::string name;
        int times = 1;
    } waiting_;
    bool toCome(const std::string& path) const;
    int next_ = 1;

    // The background track is opened and started on a thread of its own:
    // opening a stream and seeking to its loop takes a millisecond or two,
    // which would otherwise land in the frame that opens a screen.
    struct MusicOrder {
        enum Kind { Play, Halt, Pause, Resume } kind;
        std::string path, name;
        int times = 1;
    };
    void order(MusicOrder o);
    void carryOut(const MusicOrder& o);  // on the music thread (or at once, without threads)
    void musicLoop();
    void* music_ = nullptr;  // the background track, streamed (the music thread's own)
    std::mutex musicMu_;
    std::condition_variable musicWake_;
    std::deque<MusicOrder> musicOrders_;
    bool musicStop_ = false;
    bool musicBusy_ = false;  // an order is being carried out
    std::condition_variable musicSettled_;
    std::thread musicThread_;
};

}  // namespace gk
