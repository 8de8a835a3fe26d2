#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "sdl_app.hpp"

namespace gk {

Mix_Chunk* loadEffect(const std::string& path) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    Mix_Chunk* c = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    // The mixer keeps its whole conversion buffer, sixteen times a 22 kHz
    // mono effect's size where the converted sound takes four: the rest goes.
    if (c && c->allocated && c->alen > 0)
        if (void* kept = SDL_realloc(c->abuf, c->alen)) c->abuf = static_cast<Uint8*>(kept);
    return c;
}

MixerSound::MixerSound(const AssetLibrary& lib) : lib_(lib) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::cerr << "gesture-kitchen: no audio (" << SDL_GetError() << "); playing silent\n";
        return;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        std::cerr << "gesture-kitchen: no audio device (" << Mix_GetError() << "); playing silent\n";
        return;
    }
    // SDL picks its sample converters on first use, after a CPU check that
    // is not safe to race: a track opened on the music thread while an
    // effect loaded here once found no converter and stayed silent. One
    // conversion built now picks them before any other thread needs them.
    SDL_AudioCVT warm;
    SDL_BuildAudioCVT(&warm, AUDIO_S16SYS, 1, 22050, AUDIO_F32SYS, 2, 44100);
    // Channels 0 and 1 are the feedback sounds' own: the game's effects
    // (played on any free channel) never take them.
    Mix_AllocateChannels(kEffectChannels + kFeedbackChannels);
    Mix_ReserveChannels(kFeedbackChannels);
    for (int ch = 0; ch < kFeedbackChannels; ++ch) Mix_Volume(ch, MIX_MAX_VOLUME * 3 / 5);
    open_ = true;
}

MixerSound::~MixerSound() {
    if (musicThread_.joinable()) {
        {
            std::lock_guard lock(musicMu_);
            musicStop_ = true;
        }
        musicWake_.notify_one();
        musicThread_.join();
    }
    if (!open_) return;
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(static_cast<Mix_Music*>(music_));
    for (auto& [n, c] : chunks_)
        if (c) Mix_FreeChunk(static_cast<Mix_Chunk*>(c));
    Mix_CloseAudio();
}

int MixerSound::play(const std::string& name, int times, const std::string& role) {
    // Feedback sounds count their handles apart (negative), as the headless sink does.
    int handle = role == "fb" ? nextFeedbackHandle_-- : next_++;
    if (!open_) return handle;
    if (role == "bg") {
        if (auto path = lib_.soundPath(name)) {
            waiting_ = {};
            if (toCome(*path)) {
                order({MusicOrder::Halt, {}, {}, 1});
                waiting_ = {handle, name, times};
            } else {
                order({MusicOrder::Play, *path, name, std::max(1, times)});
            }
            musicHandle_ = handle;
        } else {
            order({MusicOrder::Halt, {}, {}, 1});
            std::cerr << "gesture-kitchen: unknown sound '" << name << "'\n";
        }
        return handle;
    }
    auto it = chunks_.find(name);
    if (it == chunks_.end()) {
        Mix_Chunk* c = nullptr;
        if (auto path = lib_.soundPath(name)) {
            if (toCome(*path)) return handle;  // silent, and tried again once it has come
            c = loadEffect(*path);
            if (!c) std::cerr << "gesture-kitchen: sound '" << name << "' cannot be played: " << Mix_GetError() << "\n";
        } else {
            std::cerr << "gesture-kitchen: unknown sound '" << name << "'\n";
        }
        it = chunks_.emplace(name, c).first;
    }
    if (!it->second) return handle;
    int ch = -1;
    if (role == "fb") {
        // A free feedback channel, else the one that started first.
        ch = nextFeedback_;
        for (int c = 0; c < kFeedbackChannels; ++c)
            if (!Mix_Playing(c)) ch = c;
        nextFeedback_ = (ch + 1) % kFeedbackChannels;
    }
    ch = Mix_PlayChannel(ch, static_cast<Mix_Chunk*>(it->second), std::max(0, times - 1));
    if (ch >= 0) handles_[handle] = {ch, it->second};
    return handle;
}

bool MixerSound::toCome(const std::string& path) const {
    if (arrived_ || !lib_.soundsLater()) return false;
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (rw) SDL_RWclose(rw);
    return !rw;
}

void MixerSound::soundsArrived() {
    if (arrived_) return;
    arrived_ = true;
    for (auto& p : lib_.checkSounds()) std::cerr << p.line() << "\n";
    if (!open_ || !waiting_.handle || waiting_.handle != musicHandle_) return;
    if (auto path = lib_.soundPath(waiting_.name))
        order({MusicOrder::Play, *path, waiting_.name, std::max(1, waiting_.times)});
    waiting_ = {};
}

void MixerSound::stop(int handle) {
    if (handle == waiting_.handle) waiting_ = {};
    if (open_ && handle == musicHandle_) {
        order({MusicOrder::Halt, {}, {}, 1});
        musicHandle_ = 0;
        return;
    }
    auto it = handles_.find(handle);
    if (it == handles_.end()) return;
    // The mixer re-uses channels: stop only if ours is still what plays there.
    if (open_ && Mix_Playing(it->second.channel) && Mix_GetChunk(it->second.channel) == it->second.chunk)
        Mix_HaltChannel(it->second.channel);
    handles_.erase(it);
}

void MixerSound::pause(bool paused) {
    if (!open_) return;
    if (paused)
        Mix_Pause(-1);
    else
        Mix_Resume(-1);
    order({paused ? MusicOrder::Pause : MusicOrder::Resume, {}, {}, 1});
}

void MixerSound::volume(const std::string& role, double level) {
    SoundSink::volume(role, level);
    if (!open_) return;
    const int v = static_cast<int>(std::lround(std::clamp(level, 0.0, 1.0) * MIX_MAX_VOLUME));
    if (role == "bg") Mix_VolumeMusic(v);
    // The feedback sounds sit at three fifths of the effects, under the dish's own sounds.
    else if (role == "fb")
        for (int ch = 0; ch < kFeedbackChannels; ++ch) Mix_Volume(ch, v * 3 / 5);
    else if (role == "ef")
        for (int ch = kFeedbackChannels; ch < kFeedbackChannels + kEffectChannels; ++ch) Mix_Volume(ch, v);
}

void MixerSound::order(MusicOrder o) {
#ifdef __EMSCRIPTEN__
    carryOut(o);  // the browser build has no threads
#else
    {
        std::lock_guard lock(musicMu_);
        // A track asked for replaces any still waiting to start: only the last is heard.
        if (o.kind == MusicOrder::Play || o.kind == MusicOrder::Halt)
            while (!musicOrders_.empty() && musicOrders_.back().kind == MusicOrder::Play) musicOrders_.pop_back();
        musicOrders_.push_back(std::move(o));
        if (!musicThread_.joinable()) musicThread_ = std::thread([this] { musicLoop(); });
    }
    musicWake_.notify_one();
#endif
}

void MixerSound::musicLoop() {
    std::unique_lock lock(musicMu_);
    for (;;) {
        musicWake_.wait(lock, [this] { return musicStop_ || !musicOrders_.empty(); });
        if (musicStop_) {
            SDL_TLSCleanup();  // SDL's error text for this thread, which SDL did not start
            return;
        }
        MusicOrder o = std::move(musicOrders_.front());
        musicOrders_.pop_front();
        musicBusy_ = true;
        lock.unlock();
        carryOut(o);
        lock.lock();
        musicBusy_ = false;
        if (musicOrders_.empty()) musicSettled_.notify_all();
    }
}

void MixerSound::settle() {
    std::unique_lock lock(musicMu_);
    musicSettled_.wait(lock, [this] { return musicStop_ || (musicOrders_.empty() && !musicBusy_); });
}

void MixerSound::carryOut(const MusicOrder& o) {
    switch (o.kind) {
        case MusicOrder::Pause:
            Mix_PauseMusic();
            return;
        case MusicOrder::Resume:
            Mix_ResumeMusic();
            return;
        case MusicOrder::Halt:
        case MusicOrder::Play:
            break;
    }
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(static_cast<Mix_Music*>(music_));
    music_ = nullptr;
    if (o.kind == MusicOrder::Halt) return;
    // Background music streams from its file: no long decode when a screen opens.
    if (SDL_RWops* rw = SDL_RWFromFile(o.path.c_str(), "rb")) music_ = Mix_LoadMUS_RW(rw, 1);
    auto* m = static_cast<Mix_Music*>(music_);
    if (!m) {
        std::cerr << "gesture-kitchen: music '" << o.name << "' cannot be played: " << Mix_GetError() << "\n";
        return;
    }
    // A loop stored with LOOPSTART / LOOPLENGTH tags starts at its loop start: what lies before
    // it is there only so the codec joins the loop's end to its start without a seam.
    double loopStart = Mix_GetMusicLoopStartTime(m);
    if (loopStart > 0.0)
        Mix_FadeInMusicPos(m, o.times, 0, loopStart);
    else
        Mix_PlayMusic(m, o.times);
}

}  // namespace gk
