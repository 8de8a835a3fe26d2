// Gesture Kitchen sound synthesiser: music as Ogg Vorbis loops (libvorbis).
#include "ogg.hpp"

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace gk {
namespace {

// Quality 0.3 on libvorbis's scale: about 40 kbit/s for our 22 kHz mono, clean for music.
constexpr float kQuality = 0.3f;

void putPage(std::vector<unsigned char>& out, const ogg_page& og) {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
}

struct Memory {
    const std::vector<unsigned char>* bytes;
    std::size_t at = 0;
};

std::size_t memRead(void* dst, std::size_t size, std::size_t n, void* src) {
    auto* m = static_cast<Memory*>(src);
    std::size_t want = size * n, left = m->bytes->size() - m->at, got = std::min(want, left);
    std::memcpy(dst, m->bytes->data() + m->at, got);
    m->at += got;
    return size ? got / size : 0;
}
int memSeek(void* src, ogg_int64_t off, int whence) {
    auto* m = static_cast<Memory*>(src);
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->at)
                                            : static_cast<ogg_int64_t>(m->bytes->size());
    ogg_int64_t to = base + off;
    if (to < 0 || to > static_cast<ogg_int64_t>(m->bytes->size())) return -1;
    m->at = static_cast<std::size_t>(to);
    return 0;
}
long memTell(void* src) { return static_cast<long>(static_cast<Memory*>(src)->at); }

long tagValue(vorbis_comment* vc, const char* tag) {
    char* v = vorbis_comment_query(vc, tag, 0);
    if (!v) return -1;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    return (end && *end == '\0' && n >= 0) ? n : -1;
}

}  // namespace

std::vector<unsigned char> encodeLoop(const std::vector<std::int16_t>& loop, int rate, int serial) {
    if (loop.size() < kLoopPad) throw std::runtime_error("a loop shorter than its padding cannot be encoded");
    // The end of the loop, the loop, its start again.
    std::vector<std::int16_t> wrapped;
    wrapped.reserve(loop.size() + 2 * kLoopPad);
    wrapped.insert(wrapped.end(), loop.end() - static_cast<long>(kLoopPad), loop.end());
    wrapped.insert(wrapped.end(), loop.begin(), loop.end());
    wrapped.insert(wrapped.end(), loop.begin(), loop.begin() + static_cast<long>(kLoopPad));

    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 1, rate, kQuality) != 0) {
        vorbis_info_clear(&vi);
        throw std::runtime_error("libvorbis refuses the encoder settings");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    std::string start = std::to_string(kLoopPad), length = std::to_string(loop.size());
    vorbis_comment_add_tag(&vc, "LOOPSTART", start.c_str());
    vorbis_comment_add_tag(&vc, "LOOPLENGTH", length.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);

    std::vector<unsigned char> out;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page og;
    while (ogg_stream_flush(&os, &og) != 0) putPage(out, og);

    auto drain = [&] {
        ogg_packet op;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op) == 1) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) putPage(out, og);
            }
        }
    };
    constexpr std::size_t kChunk = 4096;
    for (std::size_t at = 0; at < wrapped.size(); at += kChunk) {
        std::size_t n = std::min(kChunk, wrapped.size() - at);
        float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i) buf[0][i] = static_cast<float>(wrapped[at + i]) / 32768.0f;
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        drain();
    }
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &og) != 0) putPage(out, og);

    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::optional<OggData> decodeOgg(const std::vector<unsigned char>& bytes) {
    Memory m{&bytes};
    ov_callbacks cb{memRead, memSeek, nullptr, memTell};
    OggVorbis_File vf;
    if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0) return std::nullopt;
    OggData d;
    vorbis_info* vi = ov_info(&vf, -1);
    d.rate = static_cast<int>(vi->rate);
    d.channels = vi->channels;
    d.loopStart = tagValue(ov_comment(&vf, -1), "LOOPSTART");
    d.loopLength = tagValue(ov_comment(&vf, -1), "LOOPLENGTH");
    char buf[8192];
    int section = 0;
    for (;;) {
        long got = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section);
        if (got < 0) {
            ov_clear(&vf);
            return std::nullopt;
        }
        if (got == 0) break;
        for (long i = 0; i + 1 < got; i += 2)
            d.samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(buf[i]) |
                                                          (static_cast<unsigned char>(buf[i + 1]) << 8)));
    }
    ov_clear(&vf);
    return d;
}

std::optional<std::vector<unsigned char>> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace gk
