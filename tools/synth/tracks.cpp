// Gesture Kitchen sound synthesiser: the game's music.
//
// Each track is a loop of 8-bar sections. The melody is invented from a few rhythm cells
// over a fixed chord progression (pentatonic, with chord tones on the strong beats), then
// the arranger adds bass, chords and light percussion.
#include "tracks.hpp"

namespace gk {
namespace {

std::vector<MelNote> barsWhere(const std::vector<MelNote>& notes, int stepsPerBar,
                               const std::function<bool(int)>& keep) {
    std::vector<MelNote> out;
    for (const MelNote& n : notes)
        if (keep(static_cast<int>(n.step) / stepsPerBar)) out.push_back(n);
    return out;
}

// Title screen: bright and welcoming, a ranat tune over a bouncing band; a cymbal swell and a
// gong open the curtain at the top of the loop.
Song title() {
    Song s("title", 126, 4, "AABA", 74, false);  // D major
    s.progression('A', "I vi IV V I vi IV/V I");
    s.progression('B', "IV V iii vi IV V I V");
    MelodyStyle m;
    m.rhythms = {"x-x- x--- x--- x-x-", "x--- x-x- x--- ----", "x--- --x- x--- x---", "x-x- x-x- x--- x---"};
    m.cadences = {"x--- ---- ---- x-x-", "x--- ---- ---- --x-", "x--- ---- ---- ----"};
    m.center = 2;
    m.lo = -2;
    m.hi = 7;
    m.leap = 0.2;
    auto tune = s.composeMelody(m);
    s.play(tune, Voice::Mallet, 0.9, 1.0, 0, {}, 12);
    s.play(tune, Voice::Bell, 0.5, 1.0, 12, "0101");
    s.comp(Voice::EPiano, CompStyle::Block, "x-.. x-.. x-.. x-..", 62, 0.7, 0.8);
    s.comp(Voice::Pad, CompStyle::Block, "x--- ---- ---- ----", 57, 0.5, 1.0, "0111");
    s.bassline(Voice::PluckBass, "R--- F-.R R--- F-R-", "R--- F--- O-O- F-R-", 38, 0.9, 0.8);
    s.drum(Voice::Kick, "X--- ---- x-x- ----", "X--- ---- x-x- x-x-", 0, 0.8);
    s.drum(Voice::Tom, "---- x--- ---- x---", "---- x--- x-x- xxxx", 50, 0.55);
    s.drum(Voice::Shaker, "--o- --o- --o- --o-", "", 0, 0.45);
    s.drum(Voice::Ching, "---- --o- ---- --o-", "", 98, 0.4, "0111");
    s.hit(Voice::Gong, 0, 50, 0.9);
    s.hit(Voice::Gong, 16 * s.stepsPerBar(), 50, 0.6);
    s.hit(Voice::Swell, s.totalSteps() - 8, 98, 0.7, 6);  // crests just before the downbeat
    s.mix(Voice::Mallet, 0.55, 0.25);
    s.mix(Voice::Bell, 0.5, 0.35);
    s.mix(Voice::EPiano, 0.5, 0.2);
    s.mix(Voice::Pad, 0.55, 0.35);
    s.mix(Voice::PluckBass, 0.5, 0.05);
    s.mix(Voice::Kick, 0.58, 0.02);
    s.mix(Voice::Tom, 0.5, 0.1);
    s.mix(Voice::Shaker, 1.5, 0.1);
    s.mix(Voice::Ching, 0.4, 0.2);
    s.mix(Voice::Gong, 0.5, 0.3);
    s.mix(Voice::Swell, 0.6, 0.3);
    s.master = {0.25, 0.8, 0.3, 8500.0};
    return s;
}

// Main menu: relaxed and bouncy, a swung plucked-string tune with off-beat chords.
Song menu() {
    Song s("menu", 105, 4, "AABA", 65, false);  // F major
    s.setSwing(0.5);
    s.progression('A', "I vi ii V I vi ii/V I");
    s.progression('B', "IV I IV V IV I ii V");
    MelodyStyle m;
    m.rhythms = {"x-.x x-.x x--- x.x.", "x.x. x-.x x--- ....", "x--x --x- x.x. x---", "x-x- x.x. x--- x-.."};
    m.cadences = {"x--- ---- ---- x.x.", "x--- ---- x.x. x...", "x--- ---- ---- ----"};
    m.center = 2;
    m.lo = -2;
    m.hi = 7;
    m.leap = 0.18;
    auto tune = s.composeMelody(m);
    s.play(tune, Voice::Pluck, 0.9, 0.9);
    s.play(tune, Voice::Mallet, 0.45, 1.0, 12, "0011");
    s.comp(Voice::EPiano, CompStyle::Block, "..x- ..x- ..x- ..x-", 60, 0.7, 0.6);
    s.comp(Voice::Pluck, CompStyle::Arpeggio, "x.x. x.x. x.x. x.x.", 60, 0.35, 0.7, "0110");
    s.bassline(Voice::Bass, "R--- F--- R--- F---", "R--- F--- R-T- F-O-", 41, 0.85, 0.6);
    s.drum(Voice::Kick, "x--- ---- x--- ----", "", 0, 0.6);
    s.drum(Voice::WoodBlock, "---- x--- ---- x---", "---- x--- --x- x-x-", 79, 0.5);
    s.drum(Voice::Shaker, "x-o- x-o- x-o- x-o-", "", 0, 0.4);
    s.drum(Voice::Chap, "---- o--- ---- o---", "", 98, 0.4, "0010");
    s.mix(Voice::Pluck, 0.55, 0.2);
    s.mix(Voice::Mallet, 0.25, 0.25);
    s.mix(Voice::EPiano, 0.2, 0.15);
    s.mix(Voice::Bass, 0.18, 0.03);
    s.mix(Voice::Kick, 0.4, 0.02);
    s.mix(Voice::WoodBlock, 0.36, 0.15);
    s.mix(Voice::Shaker, 0.35, 0.1);
    s.mix(Voice::Chap, 0.6, 0.2);
    s.master = {0.2, 0.78, 0.35, 7500.0};
    return s;
}

// Choosing a dish and cooking: a gentle pastoral waltz on the bamboo flute, long enough that
// it does not wear thin.
Song meadow() {
    Song s("meadow", 90, 3, "AABACA", 67, false);  // G major, 3/4
    s.progression('A', "I IV I V I IV V I");
    s.progression('B', "vi IV I V vi ii V V");
    s.progression('C', "IV V iii vi IV I ii/V I");
    MelodyStyle m;
    m.rhythms = {"x----- x--- x-", "x------- x---", "x--- x--- x---", "x----- x-x- x-", "x------- x-x-"};
    m.cadences = {"x----------- ", "x------- x-x-", "x------- x---"};
    m.center = 3;
    m.lo = -1;
    m.hi = 8;
    m.leap = 0.12;
    auto tune = s.composeMelody(m);
    s.play(tune, Voice::Flute, 0.85, 0.97, 0, "111101");
    s.play(tune, Voice::Mallet, 0.85, 1.0, 0, "000010", 8);
    s.play(tune, Voice::Pluck, 0.6, 1.0, -12, "000010");
    s.comp(Voice::Pad, CompStyle::Block, "x----------- ", 59, 0.6, 1.0);
    s.comp(Voice::Pluck, CompStyle::Arpeggio, "x--- x--- x---", 62, 0.4, 1.0, "011101");
    s.bassline(Voice::Bass, "R------- F---", "", 43, 0.6, 0.9);
    s.drum(Voice::Ching, "x----------- ------------", "", 98, 0.3);
    s.drum(Voice::Shaker, "---- o--- o---", "", 0, 0.25, "011111");
    s.drum(Voice::Tom, "x--- ---- ---- ---- ---- o---", "", 48, 0.35, "001111");
    s.hit(Voice::Gong, 32 * s.stepsPerBar(), 43, 0.5);
    s.mix(Voice::Flute, 0.5, 0.35);
    s.mix(Voice::Pluck, 0.9, 0.3);
    s.mix(Voice::Mallet, 0.45, 0.3);
    s.mix(Voice::Pad, 0.37, 0.4);
    s.mix(Voice::Bass, 0.42, 0.05);
    s.mix(Voice::Ching, 0.32, 0.3);
    s.mix(Voice::Shaker, 1.0, 0.2);
    s.mix(Voice::Tom, 0.55, 0.15);
    s.mix(Voice::Gong, 0.25, 0.4);
    s.master = {0.35, 0.84, 0.4, 6500.0};
    return s;
}

// Free cooking: playful and quirky. Staccato call and answer between a plucked string and the
// mallet, oom-pah accompaniment, wood blocks and a slide whistle.
Song funstuff() {
    Song s("funstuff", 135, 4, "AABA", 72, false);  // C major
    s.progression('A', "I IV ii V I vi IV/V I");
    s.progression('B', "vi vi IV IV ii ii V V");
    MelodyStyle m;
    m.rhythms = {"x.x. x... x.x. x...", "x..x ..x. x... ....", "x.xx x... x... x.x.", "x... x.x. ..x. x.x."};
    m.cadences = {"x... .... x.x. x...", "x... .... .... x.x.", "x.x. x... .... ...."};
    m.center = 2;
    m.lo = -3;
    m.hi = 7;
    m.leap = 0.35;
    auto tune = s.composeMelody(m);
    const int spb = s.stepsPerBar();
    auto call = barsWhere(tune, spb, [](int bar) { return bar % 4 < 2; });
    auto answer = barsWhere(tune, spb, [](int bar) { return bar % 4 >= 2; });
    s.play(call, Voice::Pluck, 0.9, 0.5, -12);
    s.play(answer, Voice::Mallet, 0.9, 0.6);
    s.play(call, Voice::Mallet, 0.4, 0.6, 0, "0001");
    // little chromatic grace notes before some strong beats
    Rng grace = Rng::fromName("funstuff/grace");
    for (const MelNote& n : tune)
        if (n.strong && grace.chance(0.35)) {
            bool isCall = (static_cast<int>(n.step) / spb) % 4 < 2;
            s.hit(isCall ? Voice::Pluck : Voice::Mallet, n.step - 0.35, n.midi - 1 - (isCall ? 12 : 0), 0.45, 0.3);
        }
    s.bassline(Voice::Bass, "R--- .... F--- ....", "R... F... R... O...", 36, 0.85, 0.35);
    s.comp(Voice::EPiano, CompStyle::Block, ".... x--- .... x---", 64, 0.6, 0.3);
    s.drum(Voice::Kick, "x... .... x... ....", "", 0, 0.5);
    s.drum(Voice::WoodBlock, "..x. .x.. ..x. .x..", "..x. .x.. x.x. xxx.", 84, 0.4);
    s.drum(Voice::WoodBlock, "x... .... ...x ....", "", 77, 0.35);
    s.drum(Voice::Shaker, "o.o. o.o. o.o. o.o.", "", 0, 0.3, "0111");
    for (int section = 0; section < 4; ++section) {
        double bar7 = (section * 8 + 7) * spb;
        s.hit(Voice::Whistle, bar7 + 8, 72, 0.6, 6, 12);
    }
    s.hit(Voice::Whistle, 19 * spb + 12, 84, 0.5, 3, -7);
    s.mix(Voice::Pluck, 1.4, 0.15);
    s.mix(Voice::Mallet, 0.45, 0.2);
    s.mix(Voice::Bass, 0.5, 0.02);
    s.mix(Voice::EPiano, 0.5, 0.1);
    s.mix(Voice::Kick, 0.55, 0.02);
    s.mix(Voice::WoodBlock, 0.45, 0.12);
    s.mix(Voice::Shaker, 0.8, 0.1);
    s.mix(Voice::Whistle, 0.26, 0.25);
    s.master = {0.18, 0.75, 0.3, 8000.0};
    return s;
}

// Two-player contest: energetic and driving, minor key, four on the floor, pumping bass.
Song versus() {
    Song s("versus", 150, 4, "AABA", 64, true);  // E minor
    s.progression('A', "i VII VI VII i VII VI/VII i");
    s.progression('B', "iv v VI VII iv v VI VII");
    MelodyStyle m;
    m.rhythms = {"x-x- x.x- x-x- x.x.", "x.xx x.x. x--- x-x-", "x--- x-x- x.x. x-x-", "x-x. x-x. x-x- x---"};
    m.cadences = {"x--- ---- x.x. x-x-", "x--- ---- ---- x-x-", "x--- ---- x--- x---"};
    m.center = 2;
    m.lo = -2;
    m.hi = 7;
    m.leap = 0.2;
    auto tune = s.composeMelody(m);
    s.play(tune, Voice::Lead, 0.9, 0.85);
    s.play(tune, Voice::Mallet, 0.5, 1.0, 12, "0001");
    s.comp(Voice::Mallet, CompStyle::Arpeggio, "xoxo xoxo xoxo xoxo", 64, 0.4, 1.0, "0110");
    s.comp(Voice::Pad, CompStyle::Block, "x--- ---- ---- ----", 59, 0.5, 1.0);
    s.comp(Voice::EPiano, CompStyle::Block, "X..x ..x. .... x...", 60, 0.6, 0.4);
    s.bassline(Voice::PluckBass, "R-r- R-r- R-r- O-r-", "R-r- R-r- F-F- O-O-", 40, 0.85, 0.7);
    s.drum(Voice::Kick, "X--- x--- X--- x--- X--- x--- X--- x-x-", "X--- x--- X--- x-x-", 0, 0.85);
    s.drum(Voice::Snare, "---- X--- ---- X---", "---- X--- ---- X-xx", 0, 0.7);
    s.drum(Voice::HatClosed, "x-o- x-o- x-o- x-o-", "", 0, 0.5);
    s.drum(Voice::Ching, "--o- --o- --o- --o-", "", 98, 0.35, "0111");
    s.drum(Voice::Tom, "---- ---- ---- ----", "---- ---- x-x- ----", 55, 0.7);
    s.drum(Voice::Tom, "---- ---- ---- ----", "---- ---- ---- x-x-", 47, 0.75);
    s.hit(Voice::Gong, 0, 52, 0.8);
    s.hit(Voice::Gong, 16 * s.stepsPerBar(), 52, 0.6);
    s.hit(Voice::Swell, s.totalSteps() - 8, 98, 0.6, 6);  // crests just before the downbeat
    s.mix(Voice::Lead, 0.52, 0.2);
    s.mix(Voice::Mallet, 0.2, 0.2);
    s.mix(Voice::Pad, 0.31, 0.3);
    s.mix(Voice::EPiano, 0.4, 0.1);
    s.mix(Voice::PluckBass, 0.38, 0.03);
    s.mix(Voice::Kick, 0.33, 0.02);
    s.mix(Voice::Snare, 0.63, 0.15);
    s.mix(Voice::HatClosed, 0.42, 0.05);
    s.mix(Voice::Ching, 0.23, 0.2);
    s.mix(Voice::Tom, 0.4, 0.1);
    s.mix(Voice::Gong, 0.3, 0.3);
    s.mix(Voice::Swell, 0.55, 0.3);
    s.master = {0.15, 0.75, 0.3, 9000.0};
    return s;
}

}  // namespace

const std::vector<TrackInfo>& musicTracks() {
    static const std::vector<TrackInfo> tracks{
        {"title.ogg", "title screen: bright, curtain up", title},
        {"menu.ogg", "main menu: relaxed and bouncy", menu},
        {"meadow.ogg", "choosing and cooking: gentle pastoral", meadow},
        {"funstuff.ogg", "free cooking: playful and quirky", funstuff},
        {"versus.ogg", "two-player contest: energetic", versus},
    };
    return tracks;
}

}  // namespace gk
