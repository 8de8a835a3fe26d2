#pragma once
// The asset check's look at fonts and sounds: each is opened the way the game
// opens it and used once (every character drawn, every sound decoded whole),
// so that a file cut short or broken inside is found by the check rather than
// by a player meeting a blank label or a silent screen.
#include <string>

#include "assets.hpp"

namespace gk {

// Opens a font's bytes as the labels do and draws each character of `chars`
// (UTF-8); "" when every one is there and leaves ink, else what fails.
std::string fontProblem(const std::string& bytes, const std::string& chars);

// Reads a sound's bytes as the game does, as an effect and as a track, and
// decodes it whole; "" when it gives sound, else what fails. The mixer must be open.
std::string soundProblem(const std::string& bytes);

// Opens the mixer on a device that plays nowhere, for decoding; false with
// `error` when it cannot. The matching close undoes only what it opened.
bool openDecodingMixer(std::string& error);
void closeDecodingMixer();

// --check-assets: every font and sound of the library, each problem listed
// against library.json.
void checkFontsAndSounds(AssetLibrary& lib);

}  // namespace gk
