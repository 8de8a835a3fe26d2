#include <SDL.h>
#include <SDL_mixer.h>

#include <iostream>

#include "sdl_app.hpp"

namespace gk {

MixerSound::MixerSound(const AssetLibrary& lib) : lib_(lib) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::cerr << "gesture-kitchen: no audio (" << SDL_GetError() << "); playing silent\n";
        return;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        std::cerr << "gesture-kitchen: no audio device (" << Mix_GetError() << "); playing silent\n";
        return;
    }
    // Channels 0 and 1 are the feedback sounds' own: the game's effects
    // (played on any free channel) never take them.
    Mix_AllocateChannels(8 + kFeedbackChannels);
    Mix_ReserveChannels(kFeedbackChannels);
    for (int ch = 0; ch < kFeedbackChannels; ++ch) Mix_Volume(ch, MIX_MAX_VOLUME * 3 / 5);
    open_ = true;
}

MixerSound::~MixerSound() {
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
        // Background music streams from its file: no long decode when a screen opens.
        Mix_HaltMusic();
        if (music_) Mix_FreeMusic(static_cast<Mix_Music*>(music_));
        music_ = nullptr;
        if (auto path = lib_.soundPath(name)) {
            if (SDL_RWops* rw = SDL_RWFromFile(path->c_str(), "rb")) music_ = Mix_LoadMUS_RW(rw, 1);
            if (!music_) std::cerr << "gesture-kitchen: music '" << name << "' cannot be played: " << Mix_GetError() << "\n";
        } else {
            std::cerr << "gesture-kitchen: unknown sound '" << name << "'\n";
        }
        // A loop stored with LOOPSTART / LOOPLENGTH tags starts at its loop start: what lies before
        // it is there only so the codec joins the loop's end to its start without a seam.
        auto* m = static_cast<Mix_Music*>(music_);
        double loopStart = m ? Mix_GetMusicLoopStartTime(m) : -1;
        int played = !m                ? -1
                     : loopStart > 0.0 ? Mix_FadeInMusicPos(m, std::max(1, times), 0, loopStart)
                                       : Mix_PlayMusic(m, std::max(1, times));
        if (played == 0) musicHandle_ = handle;
        return handle;
    }
    auto it = chunks_.find(name);
    if (it == chunks_.end()) {
        Mix_Chunk* c = nullptr;
        if (auto path = lib_.soundPath(name)) {
            if (SDL_RWops* rw = SDL_RWFromFile(path->c_str(), "rb")) c = Mix_LoadWAV_RW(rw, 1);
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

void MixerSound::stop(int handle) {
    if (open_ && handle == musicHandle_) {
        Mix_HaltMusic();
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
    if (paused) {
        Mix_Pause(-1);
        Mix_PauseMusic();
    } else {
        Mix_Resume(-1);
        Mix_ResumeMusic();
    }
}

}  // namespace gk
