#pragma once
// Small file helpers for the records tests: a folder of their own that goes
// when the test ends, and whole-file reads and writes.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace gk::test {

class TempFolder {
public:
    // `base`: where to make it ("" for the system's temporary folder).
    explicit TempFolder(const std::string& base = "") {
        std::error_code ec;
        const std::filesystem::path under = !base.empty() && std::filesystem::is_directory(base, ec)
                                                ? std::filesystem::path(base)
                                                : std::filesystem::temp_directory_path();
        std::string tmpl = (under / "gk-records-XXXXXX").string();
        if (char* made = ::mkdtemp(tmpl.data())) path_ = made;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace gk::test
