// The window's front ends: the running game answering the headless runner's
// vocabulary (the web page's command()), and music loops through the mixer.
#include <SDL.h>
#include <SDL_mixer.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "harness.hpp"
#include "platform/sdl/sdl_app.hpp"

namespace gk::test {
namespace {

// The audio device the mixer opened (devices opened by id count from 2); 0
// when none plays.
SDL_AudioDeviceID playingDevice() {
    for (SDL_AudioDeviceID id = 2; id < 64; ++id)
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) return id;
    return 0;
}

// A paced runner on a live stage, as the window keeps one for the page.
struct LiveGame {
    RecordingSound sound;
    Stage stage{gameAssets(), gameClasses(), sound, 1};
    std::shared_ptr<Clip> root = gameHooks().start(stage);
    LiveGame() { stage.tick(); }
    std::string line(ScriptRunner& r, std::ostringstream& out, const std::string& text) {
        out.str("");
        std::string err;
        EXPECT_TRUE(r.line(text, err)) << text << ": " << err;
        return out.str();
    }
};

TEST(LiveRunner, AnswersPrintsOnlyWhenAskedAndDrivesTheRunningGame) {
    LiveGame g;
    std::ostringstream demoOut, askOut;
    ScriptRunner demo(g.stage, g.root, gameHooks(), demoOut);
    ScriptRunner asker(g.stage, g.root, gameHooks(), askOut);
    asker.answersPrints = true;
    // a demo in the window stays quiet; the page's questions are answered
    EXPECT_EQ(g.line(demo, demoOut, "print screen"), "");
    EXPECT_EQ(g.line(asker, askOut, "print screen"), "screen menu_first 1\n");
    // input lands on the running stage, and frames are the window's to run
    std::string err;
    int64_t frame = g.stage.frameCount();
    EXPECT_EQ(g.line(asker, askOut, "touch begin 1 300 200"), "");
    EXPECT_EQ(g.line(asker, askOut, "print pointer"), "pointer 300 200\n");
    // each finger is its own touch point; the first one drives the pointer
    g.line(asker, askOut, "touch begin 2 900 500");
    EXPECT_EQ(g.line(asker, askOut, "print touches"), "touches 2\ntouch 1 300 200\ntouch 2 900 500\n");
    g.line(asker, askOut, "touch end 1 300 200");
    EXPECT_EQ(g.line(asker, askOut, "print touches"), "touches 1\ntouch 2 900 500\n");
    EXPECT_EQ(g.line(asker, askOut, "print pointer"), "pointer 300 200\n");
    g.line(asker, askOut, "tilt 0.25 -0.5");
    EXPECT_EQ(g.line(asker, askOut, "print accelerometer"), "accelerometer 0.25 -0.5\n");
    EXPECT_FALSE(asker.line("print touches now", err)) << "print touches takes no more words";
    EXPECT_EQ(g.line(asker, askOut, "frames 5"), "");
    EXPECT_EQ(g.stage.frameCount(), frame);
    EXPECT_TRUE(asker.waiting());
    // starting and seeding belong to the program, not to a running game
    EXPECT_EQ(g.line(asker, askOut, "start game_takrai"), "");
    EXPECT_EQ(g.line(asker, askOut, "print screen"), "screen menu_first 1\n");
    EXPECT_FALSE(asker.line("print nonsense", err));
    EXPECT_FALSE(err.empty());
}

// Every music track is a tagged loop the mixer starts at its loop start, so the codec's
// run-in is never heard and the loop's end flows into its start.
TEST(MusicFiles, MixerStartsEachTrackAtItsTaggedLoop) {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    {
        MixerSound mixer(gameAssets());
        ASSERT_TRUE(mixer.open());
        const SDL_AudioDeviceID device = playingDevice();
        ASSERT_NE(device, 0u) << "no playing audio device";
        int tracks = 0;
        std::string lastTrack;
        for (auto& [name, file] : gameAssets().sounds()) {
            if (file.size() < 4 || file.substr(file.size() - 4) != ".ogg") continue;
            ++tracks;
            lastTrack = name;
            auto path = gameAssets().soundPath(name);
            ASSERT_TRUE(path);
            Mix_Music* m = Mix_LoadMUS(path->c_str());
            ASSERT_NE(m, nullptr) << file << ": " << Mix_GetError();
            EXPECT_NEAR(Mix_GetMusicLoopStartTime(m), 4096.0 / 22050, 1e-6) << file;
            EXPECT_GT(Mix_GetMusicLoopLengthTime(m), 30.0) << file;
            EXPECT_NEAR(Mix_GetMusicLoopEndTime(m) - Mix_GetMusicLoopStartTime(m), Mix_GetMusicLoopLengthTime(m), 1e-6)
                << file;
            Mix_FreeMusic(m);

            // With the (dummy) device held still nothing plays on, so the position read
            // is where the track was started, whatever the machine's speed.
            SDL_PauseAudioDevice(device, 1);
            mixer.play(name, 999, "bg");
            mixer.settle();  // the track is opened on the music thread
            EXPECT_TRUE(Mix_PlayingMusic()) << file;
            EXPECT_NEAR(Mix_GetMusicPosition(nullptr), 4096.0 / 22050, 0.001) << file << " does not start at its loop";
            SDL_PauseAudioDevice(device, 0);
        }
        EXPECT_GE(tracks, 5);

        // Orders are heard in the order given, however quickly they come:
        // a track stopped before it could start stays silent, and a pause
        // holds the track asked for before it.
        ASSERT_FALSE(lastTrack.empty());
        int h = mixer.play(lastTrack, 999, "bg");
        mixer.stop(h);
        mixer.settle();
        EXPECT_FALSE(Mix_PlayingMusic()) << "a stopped track plays on";
        mixer.play(lastTrack, 999, "bg");
        mixer.pause(true);
        mixer.settle();
        EXPECT_TRUE(Mix_PlayingMusic() && Mix_PausedMusic()) << "the pause came before the track";
        mixer.pause(false);
        mixer.settle();
        EXPECT_FALSE(Mix_PausedMusic());
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The mixer converts an effect into a buffer sized for its steps (sixteen
// times a 22 kHz mono file) and keeps it; a loaded effect holds only its sound.
TEST(MusicFiles, AnEffectKeepsOnlyItsConvertedSound) {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
    auto path = gameAssets().soundPath("boil_sound");
    ASSERT_TRUE(path);
    Mix_Chunk* whole = Mix_LoadWAV(path->c_str());
    Mix_Chunk* kept = loadEffect(*path);
    ASSERT_NE(whole, nullptr) << Mix_GetError();
    ASSERT_NE(kept, nullptr) << Mix_GetError();
    EXPECT_EQ(kept->alen, whole->alen);
    EXPECT_EQ(std::memcmp(kept->abuf, whole->abuf, whole->alen), 0);
    EXPECT_GT(malloc_usable_size(whole->abuf), 2u * whole->alen) << "the mixer no longer keeps its whole buffer?";
    EXPECT_LE(malloc_usable_size(kept->abuf), kept->alen + 4096u);
    Mix_FreeChunk(whole);
    Mix_FreeChunk(kept);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The browser downloads the sounds after the first frame: a library told so
// starts without them, the track a screen asks for meanwhile starts once they
// are there (unless it was stopped), and a broken one that arrives is named.
TEST(MusicFiles, SoundsThatArriveLaterStartTheTrackAskedFor) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("gk_late_sounds_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(gameAssets().root(), dir / "assets", fs::copy_options::recursive);
    fs::rename(dir / "assets" / "sounds", dir / "sounds");
    {
        AssetLibrary strict;
        strict.load((dir / "assets").string());
        EXPECT_FALSE(strict.problems().empty()) << "missing sounds are a problem when none are to come";
    }
    AssetLibrary lib;
    lib.setSoundsLater(true);
    lib.load((dir / "assets").string());
    for (auto& p : lib.problems()) ADD_FAILURE() << p.line();
    EXPECT_FALSE(lib.checkSounds().empty()) << "the sounds are not there yet";
    std::string track;
    for (auto& [name, file] : lib.sounds())
        if (file.size() > 4 && file.substr(file.size() - 4) == ".ogg") track = name;
    ASSERT_FALSE(track.empty());
    const std::string effect = "boil_sound";
    ASSERT_TRUE(lib.soundPath(effect));

    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    {
        MixerSound mixer(lib);
        ASSERT_TRUE(mixer.open());
        // The (dummy) device held still plays nothing on: an effect started is
        // still playing when looked at, however long the machine took to look.
        const SDL_AudioDeviceID device = playingDevice();
        ASSERT_NE(device, 0u) << "no playing audio device";
        SDL_PauseAudioDevice(device, 1);
        mixer.play(effect, 1, "ef");  // silent for now, and not taken for a broken file
        mixer.play(track, 999, "bg");
        mixer.settle();
        EXPECT_FALSE(Mix_PlayingMusic());
        EXPECT_EQ(Mix_Playing(-1), 0);
        fs::rename(dir / "sounds", dir / "assets" / "sounds");
        mixer.soundsArrived();
        mixer.settle();
        EXPECT_TRUE(Mix_PlayingMusic()) << "the track asked for did not start when the sounds came";
        mixer.play(effect, 1, "ef");
        EXPECT_EQ(Mix_Playing(-1), 1) << "an effect asked for before the sounds came stays silent";
        EXPECT_TRUE(lib.checkSounds().empty());
        Mix_HaltChannel(-1);
    }
    {
        // A track stopped while it waited stays silent when the sounds come.
        fs::rename(dir / "assets" / "sounds", dir / "sounds");
        MixerSound mixer(lib);
        ASSERT_TRUE(mixer.open());
        mixer.stop(mixer.play(track, 999, "bg"));
        fs::rename(dir / "sounds", dir / "assets" / "sounds");
        mixer.soundsArrived();
        mixer.settle();
        EXPECT_FALSE(Mix_PlayingMusic()) << "a stopped track started when the sounds came";
    }
    // A broken file among those that came is named.
    std::ofstream(dir / "assets" / lib.sounds().at(effect), std::ios::trunc) << "not a sound";
    auto problems = lib.checkSounds();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].line().find(lib.sounds().at(effect)), std::string::npos) << problems[0].line();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    fs::remove_all(dir);
}

// The device's reading turned into the way a ball on the screen would roll, whichever
// way the screen is turned; the arrow keys' directions are the same (right, down).
TEST(Tilt, AccelerometerReadingsRollTheWayTheScreenIsTurned) {
    constexpr double g = 9.80665;
    struct Case {
        const char* held;
        double ax, ay;
        int angle;
        double x, y;
    } cases[] = {
        {"flat on a table", 0, 0, 0, 0, 0},
        {"portrait, right edge lowered", -0.5 * g, 0, 0, 0.5, 0},
        {"portrait, top edge raised", 0, 0.5 * g, 0, 0, 0.5},
        {"landscape turned left, screen's right raised", 0, -0.5 * g, 90, -0.5, 0},
        {"landscape turned left, screen's right lowered", 0, 0.5 * g, 90, 0.5, 0},
        {"landscape turned left, screen's bottom lowered", 0.5 * g, 0, 90, 0, 0.5},
        {"landscape turned right, screen's right lowered", 0, -0.5 * g, 270, 0.5, 0},
        {"landscape turned right, screen's bottom lowered", -0.5 * g, 0, 270, 0, 0.5},
        {"upside down portrait, screen's right lowered", 0.5 * g, 0, 180, 0.5, 0},
        {"a shake far past gravity stays bounded", -30 * g, 30 * g, 0, 2, 2},
        {"angles wrap", 0, 0.5 * g, -270, 0.5, 0},
    };
    for (const Case& c : cases) {
        Vec2 t = tiltFromAccelerometer(c.ax, c.ay, c.angle);
        EXPECT_NEAR(t.x, c.x, 1e-9) << c.held;
        EXPECT_NEAR(t.y, c.y, 1e-9) << c.held;
    }
}

}  // namespace
}  // namespace gk::test
