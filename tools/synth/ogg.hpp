// Gesture Kitchen sound synthesiser: music as Ogg Vorbis loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gk {

// A loop is stored with a little of its end before it and a little of its start after
// it, and LOOPSTART / LOOPLENGTH tags (in samples) marking the loop itself. The player
// starts at LOOPSTART and jumps back there at the loop's end, so both sides of the jump
// are decoded from the middle of the stream, where the codec has context on both sides:
// the join is as smooth as any other moment of the music.
inline constexpr std::size_t kLoopPad = 4096;

// Encodes a mono loop (wrapped as above) at the given sample rate. `serial` names the
// stream, so the same loop always gives the same bytes.
std::vector<unsigned char> encodeLoop(const std::vector<std::int16_t>& loop, int rate, int serial);

struct OggData {
    int rate = 0;
    int channels = 0;
    long loopStart = -1, loopLength = -1;  // the tags; -1 when absent
    std::vector<std::int16_t> samples;     // the whole stream, decoded
};
std::optional<OggData> decodeOgg(const std::vector<unsigned char>& bytes);

std::optional<std::vector<unsigned char>> readBytes(const std::string& path);
bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace gk
