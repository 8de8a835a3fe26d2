#pragma once
// The headless runner: drives the game from a script of commands, one per
// line (docs/scripts.md), with no window and no audio device.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "game_hooks.hpp"
#include "stage.hpp"

namespace gk {

// Writes a live session's input as a script the headless runner replays
// frame for frame: each input line is preceded by the frames run since the
// one before.
class SessionRecorder {
public:
    explicit SessionRecorder(std::ostream& out) : out_(out) {}
    // Call once the game root has started and its first frame has run: the
    // script's `start` runs that frame itself.
    void started(const Stage& stage, uint64_t seed, const std::string& screen);
    void line(const Stage& stage, const std::string& text);
    void finish(const Stage& stage);

private:
    void catchUp(const Stage& stage);
    std::ostream& out_;
    int64_t written_ = 0;
};

// One line of the game's state after a frame, for comparing a session with
// its replay: the frame, the clock, the screen and its frame, and every field
// of the game root and of the screen.
std::string stateLine(const Stage& stage, Clip* root, Clip* screen);

// The longest script line read (characters): a longer one stops the run
// rather than filling memory.
constexpr size_t kMaxScriptLine = 1 << 20;

class ScriptRunner {
public:
    ScriptRunner(const AssetLibrary& lib, const ClassRegistry& reg, GameHooks hooks, std::ostream& out,
                 uint64_t seed = 1);
    // Paced: plays lines on a running game whose stage someone else ticks
    // (a demo in the window). Time commands make it wait instead of ticking.
    ScriptRunner(Stage& stage, std::shared_ptr<Clip> root, GameHooks hooks, std::ostream& out);
    ~ScriptRunner();

    // Paced: true while the frames of the last time command are still due.
    bool waiting() const;
    // Told of every input command run (the window's recorder).
    std::function<void(const std::string&)> onInput;
    // Paced: answer `print` commands too, about the running game (a web page asking it).
    bool answersPrints = false;

    // Writes stateLine after every frame to `out` (nullptr: no trace).
    void traceTo(std::ostream* out);

    // Runs every line; returns the exit code (0, or 2 on the first bad line).
    int run(std::istream& in);
    // Runs one line. On a bad line returns false and sets `error`.
    bool line(const std::string& text, std::string& error);

    Stage& stage() { return *stage_; }
    RecordingSound& sound() { return sound_; }
    Clip* root() { return root_.get(); }

private:
    bool command(const std::vector<std::string>& w, std::string& error);
    bool print(const std::vector<std::string>& w, std::string& error);
    void advanceTo(int64_t clockTarget);
    Clip* screen();

    const AssetLibrary& lib_;
    const ClassRegistry& reg_;
    GameHooks hooks_;
    std::ostream& out_;
    uint64_t seed_ = 1;
    std::vector<std::pair<std::string, std::string>> pendingRoot_;  // root fields set before the start
    RecordingSound sound_;
    std::unique_ptr<Stage> ownStage_;
    Stage* stage_;
    bool paced_ = false;
    std::shared_ptr<Clip> root_;
    int64_t target_ = 0;  // the script's own clock, in stage clock units
    size_t soundsPrinted_ = 0;
    size_t feedbackPrinted_ = 0;
    std::ostream* trace_ = nullptr;
    void watchTrace();
};

}  // namespace gk
