// Gesture Kitchen sound synthesiser: 16-bit mono PCM WAV files.
#include "wav.hpp"

#include <fstream>
#include <iterator>

namespace gk {
namespace {

void put16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void putTag(std::vector<unsigned char>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(tag[i]));
}
std::uint32_t get16(const std::vector<unsigned char>& d, std::size_t at) {
    return static_cast<std::uint32_t>(d[at]) | (static_cast<std::uint32_t>(d[at + 1]) << 8);
}
std::uint32_t get32(const std::vector<unsigned char>& d, std::size_t at) {
    return get16(d, at) | (get16(d, at + 2) << 16);
}

}  // namespace

std::vector<std::int16_t> quantise(const Buffer& b) {
    std::vector<std::int16_t> out(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        double v = std::round(b[i] * 32767.0);
        out[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    return out;
}

bool writeWav(const std::string& path, const std::vector<std::int16_t>& samples, int rate) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<unsigned char> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, static_cast<std::uint32_t>(rate));
    put32(out, static_cast<std::uint32_t>(rate) * 2);
    put16(out, 2);
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataBytes);
    for (std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

std::optional<WavData> readWav(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (d.size() < 12 || std::string(d.begin(), d.begin() + 4) != "RIFF" ||
        std::string(d.begin() + 8, d.begin() + 12) != "WAVE")
        return std::nullopt;
    WavData w;
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= d.size()) {
        std::string tag(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + 4));
        std::uint32_t size = get32(d, at + 4);
        std::size_t body = at + 8;
        if (body + size > d.size()) return std::nullopt;
        if (tag == "fmt " && size >= 16) {
            if (get16(d, body) != 1) return std::nullopt;
            w.channels = static_cast<int>(get16(d, body + 2));
            w.rate = static_cast<int>(get32(d, body + 4));
            w.bits = static_cast<int>(get16(d, body + 14));
            haveFormat = true;
        } else if (tag == "data") {
            if (!haveFormat || w.bits != 16) return std::nullopt;
            w.samples.resize(size / 2);
            for (std::size_t i = 0; i < w.samples.size(); ++i)
                w.samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(get16(d, body + 2 * i)));
            return w;
        }
        at = body + size + (size & 1u);
    }
    return std::nullopt;
}

}  // namespace gk
