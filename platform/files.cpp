#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

namespace gk {

namespace fs = std::filesystem;

namespace {
std::string reason(int err) { return std::strerror(err); }
}  // namespace

// ---------------------------------------------------------------- reading

std::unique_ptr<InputFile> InputFile::open(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + reason(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        error = "cannot read " + path + ": it is a folder";
        return nullptr;
    }
    return std::unique_ptr<InputFile>(new InputFile(fd, path));
}

InputFile::~InputFile() { ::close(fd_); }

InputFile::int_type InputFile::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!error_.empty()) return traits_type::eof();
    for (;;) {
        ssize_t n = ::read(fd_, buf_, sizeof buf_);
        if (n > 0) {
            setg(buf_, buf_, buf_ + n);
            return traits_type::to_int_type(*gptr());
        }
        if (n == 0) return traits_type::eof();
        if (errno == EINTR) continue;
        error_ = "cannot read " + path_ + ": " + reason(errno);
        return traits_type::eof();
    }
}

LineRead readLine(std::streambuf& in, size_t maxLine, std::string& line) {
    using traits = std::streambuf::traits_type;
    line.clear();
    for (;;) {
        const auto c = in.sbumpc();
        if (traits::eq_int_type(c, traits::eof())) return line.empty() ? LineRead::End : LineRead::Line;
        if (traits::to_char_type(c) == '\n') return LineRead::Line;
        if (line.size() >= maxLine) return LineRead::TooLong;
        line += traits::to_char_type(c);
    }
}

bool readLines(std::streambuf& in, size_t maxLine, size_t maxBytes, std::vector<std::string>& lines,
               std::string& error) {
    std::string line;
    size_t bytes = 0;
    for (;;) {
        switch (readLine(in, maxLine, line)) {
            case LineRead::End:
                return true;
            case LineRead::TooLong:
                error = "line " + std::to_string(lines.size() + 1) + " is longer than " + std::to_string(maxLine) +
                        " characters";
                return false;
            case LineRead::Line:
                bytes += line.size() + 1;
                if (bytes > maxBytes) {
                    error = "longer than " + std::to_string(maxBytes) + " bytes";
                    return false;
                }
                lines.push_back(line);
        }
    }
}

// ---------------------------------------------------------------- writing

// The stream over the file's descriptor: every failed write is remembered.
struct OutputFile::Impl : std::streambuf {
    int fd = -1;
    std::string writing;  // the file written: TARGET.partial, or the target itself
    bool direct = false;
    int failed = 0;  // errno of the first write that failed
    std::ostream stream{this};
    char buf[1 << 16];

    Impl() { setp(buf, buf + sizeof buf); }
    bool drain() {
        const char* p = pbase();
        while (p < pptr()) {
            ssize_t n = ::write(fd, p, static_cast<size_t>(pptr() - p));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (!failed) failed = n < 0 ? errno : EIO;
                break;
            }
            p += n;
        }
        setp(buf, buf + sizeof buf);
        return !failed;
    }
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }
};

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {}

OutputFile::~OutputFile() {
    if (!d_ || d_->fd < 0) return;
    d_->drain();
    ::close(d_->fd);  // unfinished: what was written stays under its own name
}

bool OutputFile::open(std::string& error) {
    d_ = std::make_unique<Impl>();
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = "cannot write " + target_ + ": it is a folder";
            return false;
        }
        d_->direct = !S_ISREG(st.st_mode);
    }
    d_->writing = d_->direct ? target_ : target_ + ".partial";
    const int flags = O_WRONLY | O_CLOEXEC | (d_->direct ? 0 : O_CREAT | O_TRUNC);
    d_->fd = ::open(d_->writing.c_str(), flags, 0644);
    if (d_->fd < 0) {
        // Where the target is there but nothing can be made beside it, say what was tried.
        const bool beside = !d_->direct && ::access(target_.c_str(), F_OK) == 0;
        error = "cannot write " + target_ + ": " + (beside ? d_->writing + ": " : "") + reason(errno);
        return false;
    }
    return true;
}

std::ostream& OutputFile::out() { return d_->stream; }

bool OutputFile::finish(std::string& error) {
    if (!d_ || d_->fd < 0) return true;
    d_->stream.flush();
    d_->drain();
    if (!d_->failed && !d_->direct && ::fsync(d_->fd) != 0 && errno != EINVAL) d_->failed = errno;
    if (::close(d_->fd) != 0 && !d_->failed) d_->failed = errno;
    d_->fd = -1;
    if (!d_->failed && !d_->direct && std::rename(d_->writing.c_str(), target_.c_str()) != 0) d_->failed = errno;
    if (!d_->failed) return true;
    if (!d_->direct) ::unlink(d_->writing.c_str());
    error = "cannot write " + target_ + ": " + reason(d_->failed);
    return false;
}

// ---------------------------------------------------------------- paths

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return ca == cb;
}

bool insideFolder(const std::string& path, const std::string& dir) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    const fs::path d = fs::weakly_canonical(fs::absolute(dir, ec), ec);
    auto pi = p.begin();
    for (auto di = d.begin(); di != d.end(); ++di, ++pi) {
        if (di->empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != *di) return false;
    }
    return pi != p.end();
}

}  // namespace gk
