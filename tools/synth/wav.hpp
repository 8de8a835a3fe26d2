// Gesture Kitchen sound synthesiser: 16-bit mono PCM WAV files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dsp.hpp"

namespace gk {

std::vector<std::int16_t> quantise(const Buffer& b);
bool writeWav(const std::string& path, const std::vector<std::int16_t>& samples, int rate = kRate);

struct WavData {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    std::vector<std::int16_t> samples;
};
// Reads back a PCM WAV file; nullopt if it is missing or not 16-bit PCM.
std::optional<WavData> readWav(const std::string& path);

}  // namespace gk
