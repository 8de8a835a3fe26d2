// Gesture Kitchen sound synthesiser: the game's music.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "song.hpp"

namespace gk {

struct TrackInfo {
    std::string file;  // output file name
    std::string mood;  // one line for the log
    std::function<Song()> compose;
};

const std::vector<TrackInfo>& musicTracks();

}  // namespace gk
