#include "media_check.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace gk {

namespace {

// The code points of a UTF-8 text; a broken sequence reads as U+FFFD.
std::set<char32_t> codePoints(const std::string& s) {
    std::set<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        bool ok = n > 0 && i + static_cast<size_t>(n) <= s.size();
        for (int k = 1; ok && k < n; ++k) {
            const unsigned char x = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            ok = (x >> 6) == 2;
            c = c << 6 | (x & 0x3F);
        }
        out.insert(ok ? c : U'\uFFFD');
        i += ok ? static_cast<size_t>(n) : 1;
    }
    return out;
}

std::string hexOf(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

bool inked(SDL_Surface* s) {
    if (!s || s->format->BytesPerPixel != 4 || !s->format->Amask) return false;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    bool any = false;
    for (int y = 0; y < s->h && !any; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch);
        for (int x = 0; x < s->w && !any; ++x) any = (row[x] & s->format->Amask) != 0;
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    return any;
}

bool isBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == 0xA0 || (c >= 0x200B && c <= 0x200D); }

bool wasOpen = false;  // the audio the decoding mixer found open
bool opened = false;
}  // namespace

std::string fontProblem(const std::string& bytes, const std::string& chars) {
    if (!TTF_WasInit() && TTF_Init() != 0) return std::string("cannot start the font library: ") + TTF_GetError();
    // At 32 px no character of a font a label can use is many times that size.
    constexpr int kSize = 32, kMost = 16 * kSize;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    TTF_Font* f = rw ? TTF_OpenFontRW(rw, 1, kSize) : nullptr;
    if (!f) return std::string("cannot be opened: ") + TTF_GetError();
    std::string bad;
    if (TTF_FontHeight(f) <= 0 || TTF_FontHeight(f) > kMost)
        bad = "has lines " + std::to_string(TTF_FontHeight(f)) + " px high at " + std::to_string(kSize) + " px";
    for (char32_t c : codePoints(chars)) {
        if (!bad.empty()) break;
        if (isBlank(c) || c < 32) continue;
        int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
        if (c > 0xFFFF || !TTF_GlyphIsProvided32(f, c) ||
            TTF_GlyphMetrics32(f, c, &minx, &maxx, &miny, &maxy, &advance) != 0) {
            bad = "has no character " + hexOf(c);
            break;
        }
        if (maxx - minx > kMost || maxy - miny > kMost || std::abs(advance) > kMost || std::abs(minx) > kMost ||
            std::abs(maxy) > kMost) {
            bad = "draws " + hexOf(c) + " " + std::to_string(maxx - minx) + " by " + std::to_string(maxy - miny) +
                  " px at " + std::to_string(kSize) + " px";
            break;
        }
        SDL_Surface* s = TTF_RenderGlyph32_Blended(f, c, SDL_Color{0, 0, 0, 255});
        const bool ink = inked(s);
        if (s) SDL_FreeSurface(s);
        // Marks that sit on another character may draw nothing of their own.
        const bool mark = (c >= 0x0E31 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E) || (c >= 0x0300 && c <= 0x036F);
        if (!ink && !mark) {
            bad = "draws nothing for " + hexOf(c);
            break;
        }
    }
    TTF_CloseFont(f);
    return bad;
}

std::string soundProblem(const std::string& bytes) {
    const int size = static_cast<int>(std::min<size_t>(bytes.size(), 1u << 30));
    if (size >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0) {
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), size);
        std::string bad = rw ? wavProblem(rw) : "cannot be read";
        if (rw) SDL_RWclose(rw);
        if (!bad.empty()) return bad;
    } else if (size < 4 || std::memcmp(bytes.data(), "OggS", 4) != 0) {
        return "is not a WAV or Ogg Vorbis sound";
    }
    // As an effect: decoded whole.
    Mix_Chunk* c = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), size), 1);
    if (!c) return std::string("cannot be decoded: ") + Mix_GetError();
    const Uint32 length = c->alen;
    Mix_FreeChunk(c);
    if (length == 0) return "decodes to no sound";
    // As a track: opened as the music is.
    Mix_Music* m = Mix_LoadMUS_RW(SDL_RWFromConstMem(bytes.data(), size), 1);
    if (!m) return std::string("cannot be opened as a track: ") + Mix_GetError();
    Mix_FreeMusic(m);
    return "";
}

bool openDecodingMixer(std::string& error) {
    wasOpen = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    if (!wasOpen) {
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = std::string("no audio to decode with: ") + SDL_GetError();
            return false;
        }
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        error = std::string("the mixer cannot open: ") + Mix_GetError();
        if (!wasOpen) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    opened = true;
    return true;
}

void closeDecodingMixer() {
    if (!opened) return;
    Mix_CloseAudio();
    if (!wasOpen) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    opened = false;
}

void checkFontsAndSounds(AssetLibrary& lib) {
    const std::string file = "library.json";
    // A file already refused by its first bytes or its header is listed once.
    auto listed = [&](const std::string& item) {
        return std::any_of(lib.problems().begin(), lib.problems().end(),
                           [&](const Problem& p) { return p.file == file && p.item == item; });
    };
    // What each font is asked to draw: the library's own texts, and whatever
    // the game may set (names typed on the keyboard, scores and clocks).
    std::map<std::string, std::string> chars;
    for (auto& [name, s] : lib.symbols())
        for (auto& it : s.items)
            if (it.kind == ItemKind::Text) chars[it.font] += it.value;
    std::string ascii;
    for (char c = 33; c < 127; ++c) ascii += c;
    for (auto& [name, rel] : lib.fonts()) {
        auto bytes = readFile(lib.fullPath(rel));
        if (!bytes || listed("fonts '" + name + "'")) continue;
        if (auto bad = fontProblem(*bytes, ascii + chars[name]); !bad.empty())
            lib.addProblem(file, "fonts '" + name + "'", "file '" + rel + "' " + bad);
    }
    std::string error;
    if (!openDecodingMixer(error)) {
        lib.addProblem(file, "sounds", "cannot be checked: " + error);
        return;
    }
    for (auto& [name, rel] : lib.sounds()) {
        auto bytes = readFile(lib.fullPath(rel));
        if (!bytes || listed("sounds '" + name + "'")) continue;
        if (auto bad = soundProblem(*bytes); !bad.empty())
            lib.addProblem(file, "sounds '" + name + "'", "file '" + rel + "' " + bad);
    }
    closeDecodingMixer();
}

}  // namespace gk
