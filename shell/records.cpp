#include "shell/records.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace gk {

using nlohmann::json;

namespace {

bool printableName(std::string_view s) {
    if (s.empty() || s.size() > kMaxCookName) return false;
    if (s.front() == ' ' || s.back() == ' ') return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// A dish screen's class name as a key: lower case letters, digits and underscores.
bool dishKey(std::string_view s) {
    if (s.empty() || s.size() > 40) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// Reads a whole number of an object into `out`, within [lo, hi]; a missing key keeps `out`.
bool whole(const json& obj, const char* key, long long lo, long long hi, long long& out, std::string& why) {
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_number_integer()) {
        why = std::string("'") + key + "' is not a whole number";
        return false;
    }
    long long v = 0;
    if (it->is_number_unsigned()) {
        auto u = it->get<unsigned long long>();
        if (u > static_cast<unsigned long long>(hi)) {
            why = std::string("'") + key + "' is out of range";
            return false;
        }
        v = static_cast<long long>(u);
    } else {
        v = it->get<long long>();
    }
    if (v < lo || v > hi) {
        why = std::string("'") + key + "' is out of range";
        return false;
    }
    out = v;
    return true;
}

template <class Int>
bool wholeInto(const json& obj, const char* key, long long lo, long long hi, Int& out, std::string& why) {
    long long v = out;
    if (!whole(obj, key, lo, hi, v, why)) return false;
    out = static_cast<Int>(v);
    return true;
}

bool number(const json& obj, const char* key, double lo, double hi, double& out, std::string& why) {
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_number()) {
        why = std::string("'") + key + "' is not a number";
        return false;
    }
    double v = it->get<double>();
    if (!std::isfinite(v) || v < lo || v > hi) {
        why = std::string("'") + key + "' is out of range";
        return false;
    }
    out = v;
    return true;
}

bool flag(const json& obj, const char* key, bool& out, std::string& why) {
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_boolean()) {
        why = std::string("'") + key + "' is not true or false";
        return false;
    }
    out = it->get<bool>();
    return true;
}

bool readSettings(const json& s, Settings& out, std::string& why) {
    if (!s.is_object()) {
        why = "'settings' is not an object";
        return false;
    }
    return wholeInto(s, "musicVolume", 0, 100, out.musicVolume, why) &&
           wholeInto(s, "effectsVolume", 0, 100, out.effectsVolume, why) &&
           flag(s, "feedbackOn", out.feedbackOn, why) && flag(s, "vibrationOn", out.vibrationOn, why) &&
           flag(s, "leftHanded", out.leftHanded, why);
}

bool readProfile(const json& p, Profile& out, std::string& why) {
    if (!p.is_object()) {
        why = "a profile is not an object";
        return false;
    }
    auto name = p.find("name");
    if (name == p.end() || !name->is_string() || !printableName(name->get_ref<const std::string&>())) {
        why = "a profile's name is missing, too long or not printable";
        return false;
    }
    out.name = name->get<std::string>();
    if (auto d = p.find("dishes"); d != p.end()) {
        if (!d->is_object() || d->size() > kMaxDishesKept) {
            why = "profile '" + out.name + "': 'dishes' is not an object of at most " + std::to_string(kMaxDishesKept);
            return false;
        }
        for (auto& [key, rec] : d->items()) {
            if (!dishKey(key) || !rec.is_object()) {
                why = "profile '" + out.name + "': dish '" + key.substr(0, 40) + "' is not a dish record";
                return false;
            }
            DishRecord r;
            if (!wholeInto(rec, "best", 0, kMaxScore, r.best, why) ||
                !wholeInto(rec, "grade", 0, kMaxStars, r.stars, why) ||
                !wholeInto(rec, "plays", 0, kMaxPlays, r.plays, why) ||
                !wholeInto(rec, "left", 0, kMaxLeftMs, r.left, why)) {
                why = "profile '" + out.name + "', dish '" + key + "': " + why;
                return false;
            }
            out.dishes[key] = r;
        }
    }
    if (auto f = p.find("fun"); f != p.end()) {
        if (!f->is_object()) {
            why = "profile '" + out.name + "': 'fun' is not an object";
            return false;
        }
        FunRecord& r = out.fun;
        if (!number(*f, "looks", 0, kMaxFunScore, r.looks, why) ||
            !number(*f, "quality", 0, kMaxFunScore, r.quality, why) ||
            !number(*f, "speed", 0, kMaxFunScore, r.speed, why) ||
            !wholeInto(*f, "plays", 0, kMaxPlays, r.plays, why)) {
            why = "profile '" + out.name + "', fun stuff: " + why;
            return false;
        }
    }
    return true;
}

}  // namespace

std::string cookName(std::string_view typed) {
    std::string s;
    for (char c : typed)
        if (c >= 0x20 && c < 0x7f) s += c;
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    if (s.size() > kMaxCookName) s.resize(kMaxCookName);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s.empty() ? kGuestName : s;
}

std::optional<RecordsData> parseRecords(std::string_view text, std::string& why) {
    if (text.empty()) {
        why = "the file is empty";
        return std::nullopt;
    }
    json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
        why = "the file is not whole JSON (cut short or damaged)";
        return std::nullopt;
    }
    if (!doc.is_object()) {
        why = "the file does not hold an object";
        return std::nullopt;
    }
    long long version = 0;
    auto v = doc.find("version");
    if (v == doc.end() || !v->is_number_integer()) {
        why = "the file names no version";
        return std::nullopt;
    }
    if (!whole(doc, "version", 1, 1LL << 40, version, why)) return std::nullopt;
    if (version > kRecordsVersion) {
        why = "the file was written by a newer game (version " + std::to_string(version) + ")";
        return std::nullopt;
    }
    RecordsData out;
    if (auto s = doc.find("settings"); s != doc.end() && !readSettings(*s, out.settings, why)) return std::nullopt;
    auto ps = doc.find("profiles");
    if (ps != doc.end()) {
        if (!ps->is_array() || ps->size() > kMaxProfiles) {
            why = "'profiles' is not a list of at most " + std::to_string(kMaxProfiles);
            return std::nullopt;
        }
        std::set<std::string> seen;
        out.profiles.reserve(ps->size());
        for (const json& p : *ps) {
            Profile prof;
            if (!readProfile(p, prof, why)) return std::nullopt;
            if (!seen.insert(prof.name).second) {
                why = "two profiles are named '" + prof.name + "'";
                return std::nullopt;
            }
            out.profiles.push_back(std::move(prof));
        }
    }
    if (auto c = doc.find("current"); c != doc.end()) {
        if (!c->is_string() || !printableName(c->get_ref<const std::string&>())) {
            why = "'current' is not a cook's name";
            return std::nullopt;
        }
        out.current = c->get<std::string>();
    }
    if (std::none_of(out.profiles.begin(), out.profiles.end(), [&](const Profile& p) { return p.name == out.current; }))
        out.profiles.push_back(Profile{out.current, {}, {}});
    return out;
}

std::string writeRecords(const RecordsData& data) {
    json doc = json::object();
    doc["version"] = kRecordsVersion;
    doc["current"] = data.current;
    const Settings& s = data.settings;
    doc["settings"] = {{"musicVolume", s.musicVolume},
                       {"effectsVolume", s.effectsVolume},
                       {"feedbackOn", s.feedbackOn},
                       {"vibrationOn", s.vibrationOn},
                       {"leftHanded", s.leftHanded}};
    json ps = json::array();
    for (const Profile& p : data.profiles) {
        json dishes = json::object();
        for (auto& [key, r] : p.dishes)
            dishes[key] = {{"best", r.best}, {"grade", r.stars}, {"plays", r.plays}, {"left", r.left}};
        json one = {{"name", p.name}, {"dishes", dishes}};
        if (!(p.fun == FunRecord{}))  // whatever was read is written back, a plate or not
            one["fun"] = {
                {"looks", p.fun.looks}, {"quality", p.fun.quality}, {"speed", p.fun.speed}, {"plays", p.fun.plays}};
        ps.push_back(std::move(one));
    }
    doc["profiles"] = std::move(ps);
    return doc.dump(1) + "\n";
}

bool writeFileWhole(const std::string& path, const std::string& text, std::string& error) {
    const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    auto fail = [&](const char* what) {
        error = std::string(what) + " " + tmp + ": " + std::strerror(errno);
        return false;
    };
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot create");
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            errno = e;
            return fail("cannot write");
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        errno = e;
        return fail("cannot flush");
    }
    if (::close(fd) != 0) {
        ::unlink(tmp.c_str());
        return fail("cannot close");
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        errno = e;
        return fail("cannot rename");
    }
    // The rename itself lasts once the folder is flushed (where folders can be).
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    int dfd = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// ---------------------------------------------------------------- Records

Records::Records(std::string dir) : dir_(std::move(dir)) { data_.profiles.push_back(Profile{kGuestName, {}, {}}); }

std::string Records::path() const {
    if (dir_.empty()) return "";
    return (std::filesystem::path(dir_) / kRecordsFile).string();
}

void Records::load() {
    data_ = RecordsData{};
    data_.profiles.push_back(Profile{kGuestName, {}, {}});
    notice_.clear();
    blocked_ = false;
    if (dir_.empty()) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir_, ec);
    // Temporary files of saves cut short are never the records: they go.
    for (auto it = fs::directory_iterator(dir_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (n.rfind(std::string(kRecordsFile) + ".tmp-", 0) == 0) fs::remove(it->path(), ec);
    }
    const std::string p = path();
    if (!fs::exists(p, ec)) return;  // a first visit: fresh records, nothing to say
    std::string why;
    std::ifstream in(p, std::ios::binary);
    std::optional<RecordsData> read;
    if (!in) {
        why = "the file cannot be opened";
    } else {
        std::ostringstream text;
        text << in.rdbuf();
        read = parseRecords(text.str(), why);
    }
    if (read) {
        data_ = std::move(*read);
        return;
    }
    // Kept beside it, never thrown away: the player (or a newer game) may want it.
    const std::string bad = p + ".bad";
    fs::rename(p, bad, ec);
    if (ec) {
        blocked_ = true;
        notice_ =
            "Your saved records could not be read (" + why + ") and could not be moved aside; nothing will be saved.";
    } else {
        notice_ = "Your saved records could not be read (" + why + "). They are kept as " + std::string(kRecordsFile) +
                  ".bad; the game starts with fresh records.";
    }
}

bool Records::save(std::string* error) {
    if (dir_.empty()) return true;
    std::string why;
    if (blocked_) {
        if (error) *error = "the unreadable records file is still in the way";
        return false;
    }
    const std::string text = writeRecords(data_);
    // Never write a file this game would refuse to read.
    if (!parseRecords(text, why)) {
        if (error) *error = "the records would not read back: " + why;
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (!writeFileWhole(path(), text, why)) {
        if (error) *error = why;
        return false;
    }
    if (afterSave) afterSave();
    return true;
}

Profile& Records::current() {
    for (Profile& p : data_.profiles)
        if (p.name == data_.current) return p;
    data_.profiles.push_back(Profile{data_.current, {}, {}});
    return data_.profiles.back();
}

const Profile* Records::find(std::string_view name) const {
    for (const Profile& p : data_.profiles)
        if (p.name == name) return &p;
    return nullptr;
}

void Records::switchTo(std::string_view name) {
    const std::string n = cookName(name);
    if (!find(n)) {
        if (data_.profiles.size() >= kMaxProfiles) {
            // A full book of cooks: the new name cooks as the guest rather than making a file we would refuse.
            data_.current = kGuestName;
            current();
            return;
        }
        data_.profiles.push_back(Profile{n, {}, {}});
    }
    data_.current = n;
}

bool Records::remove(std::string_view name) {
    auto it =
        std::find_if(data_.profiles.begin(), data_.profiles.end(), [&](const Profile& p) { return p.name == name; });
    if (it == data_.profiles.end()) return false;
    const bool wasCurrent = it->name == data_.current;
    data_.profiles.erase(it);
    if (wasCurrent) data_.current = kGuestName;
    current();  // the guest is made again when it was the one removed
    return true;
}

DishRecord Records::dish(const std::string& dish) const {
    if (const Profile* p = find(data_.current)) {
        auto it = p->dishes.find(dish);
        if (it != p->dishes.end()) return it->second;
    }
    return {};
}

bool Records::recordDish(const std::string& dish, int score, int stars, long long leftMs) {
    Profile& p = current();
    if (!dishKey(dish) || (!p.dishes.count(dish) && p.dishes.size() >= kMaxDishesKept)) return false;
    DishRecord& r = p.dishes[dish];
    score = std::clamp(score, 0, kMaxScore);
    stars = std::clamp(stars, 0, kMaxStars);
    leftMs = std::clamp<long long>(leftMs, 0, kMaxLeftMs);
    if (r.plays < kMaxPlays) ++r.plays;
    const bool better = score > r.best;
    if (better) r.best = score;
    r.stars = std::max(r.stars, stars);
    r.left = std::max<int>(r.left, static_cast<int>(leftMs));
    return better;
}

bool Records::recordFun(double looks, double quality, double speed) {
    auto fit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, kMaxFunScore) : 0.0; };
    FunRecord& r = current().fun;
    FunRecord now{fit(looks), fit(quality), fit(speed), r.plays};
    if (r.plays < kMaxPlays) ++now.plays;
    const bool better = r.plays == 0 ? now.total() > 0 : now.total() > r.total();
    if (better || r.plays == 0)
        r = now;
    else
        r.plays = now.plays;
    return better;
}

}  // namespace gk
