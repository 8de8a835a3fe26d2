#pragma once
// What the game keeps between visits: one profile per cook name with its best
// on every dish and its best fun-stuff triangle, and the player's settings.
// They live in one small versioned JSON file, written whole or not at all
// (a temporary file, flushed, then renamed over the old one). A file that
// cannot be read is moved aside as `records.json.bad` and the game starts
// afresh, saying so once.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gk {

constexpr int kRecordsVersion = 1;
constexpr const char* kRecordsFile = "records.json";
constexpr const char* kGuestName = "Guest";
// A cook's name, in bytes: the name entry types at most 8, so 16 is roomy.
constexpr size_t kMaxCookName = 16;
constexpr size_t kMaxProfiles = 1000;
constexpr size_t kMaxDishesKept = 64;
constexpr int kMaxScore = 100;
constexpr int kMaxStars = 3;
constexpr long long kMaxPlays = 1000000000;
constexpr long long kMaxLeftMs = 3600000;  // an hour of clock, far past any dish's start
constexpr double kMaxFunScore = 5;

struct DishRecord {
    int best = 0;   // best score, 0 to 100
    int stars = 0;  // grade of that best: 3 for the top grade down to 0 for none
    int plays = 0;  // how many times the dish reached its result
    int left = 0;   // best time left on the clock, in the clock's milliseconds
    bool operator==(const DishRecord&) const = default;
};

// Fun stuff's best triangle: the plate with the largest sum of the three.
struct FunRecord {
    double looks = 0, quality = 0, speed = 0;  // each 0 to 5
    int plays = 0;
    double total() const { return looks + quality + speed; }
    bool operator==(const FunRecord&) const = default;
};

struct Profile {
    std::string name;
    std::map<std::string, DishRecord> dishes;
    FunRecord fun;
    bool operator==(const Profile&) const = default;
};

struct Settings {
    int musicVolume = 80;    // 0 to 100
    int effectsVolume = 80;  // 0 to 100, the feedback sounds too
    bool feedbackOn = true;
    bool vibrationOn = true;
    bool leftHanded = false;
    bool operator==(const Settings&) const = default;
};

struct RecordsData {
    std::string current = kGuestName;
    std::vector<Profile> profiles;  // the current one is always among them
    Settings settings;
    bool operator==(const RecordsData&) const = default;
};

// The file's text and back. `parseRecords` refuses anything out of shape:
// not JSON, a missing or newer version, a number out of range or not whole,
// a name that is empty, too long or not printable, two profiles of one name.
std::optional<RecordsData> parseRecords(std::string_view text, std::string& why);
std::string writeRecords(const RecordsData& data);

// A name as the records keep it: printable ASCII, no spaces at either end,
// at most kMaxCookName bytes; "Guest" when nothing is left.
std::string cookName(std::string_view typed);

// Writes `text` to `path` whole or not at all: a temporary file beside it,
// flushed to the disk, renamed over `path`, and the folder flushed.
bool writeFileWhole(const std::string& path, const std::string& text, std::string& error);

class Records {
public:
    // `dir`: the folder of the records file; "" keeps them in memory only.
    explicit Records(std::string dir = "");

    // Reads the file. A missing file gives fresh records; one that cannot be
    // read is moved aside to records.json.bad, and `notice()` says so.
    void load();
    // Writes the file whole; false (and a reason) when it could not. Without
    // a folder nothing is written and it is true.
    bool save(std::string* error = nullptr);

    const std::string& dir() const { return dir_; }
    std::string path() const;
    // What the player should be told once about the last load ("" when all is well).
    const std::string& notice() const { return notice_; }

    RecordsData& data() { return data_; }
    const RecordsData& data() const { return data_; }
    Settings& settings() { return data_.settings; }
    Profile& current();
    // Makes the profile of that name the current one (made when new).
    void switchTo(std::string_view name);
    // Removes a profile; the current one removed leaves the guest current.
    bool remove(std::string_view name);
    const Profile* find(std::string_view name) const;
    DishRecord dish(const std::string& dish) const;

    // A dish reached its result: counts the play and keeps the better best.
    // True when the score beats the best before it (a first score above 0 does).
    bool recordDish(const std::string& dish, int score, int stars, long long leftMs);
    // A fun-stuff plate: true when its triangle is bigger than the best one.
    bool recordFun(double looks, double quality, double speed);

    // Called after every save that wrote the file (the browser copies it to its store).
    static inline std::function<void()> afterSave;

private:
    std::string dir_;
    RecordsData data_;
    std::string notice_;
    bool blocked_ = false;  // a broken file could not be moved aside: never write over it
};

}  // namespace gk
