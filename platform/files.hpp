#pragma once
// The files a run reads and writes beside its asset library: a script or a
// demo read in, a recording, a trace or a frame log written out. A read that
// fails is an error, never the end of the file; a written file takes the place
// of an old one only once it is whole.
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace gk {

// A file read as a stream, remembering why a read failed (a folder, a
// device that gives up) where a plain stream would only see the end.
class InputFile : public std::streambuf {
public:
    // nullptr with `error` ("cannot read FILE: reason") when it cannot be opened
    // or is a folder.
    static std::unique_ptr<InputFile> open(const std::string& path, std::string& error);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    // Why the last read failed ("" when none did).
    const std::string& error() const { return error_; }

protected:
    int_type underflow() override;

private:
    InputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_, error_;
    char buf_[1 << 16];
};

// One line of a script (its newline dropped), read a character at a time so
// that no line, however long, takes more than `maxLine` characters of memory.
enum class LineRead { Line, End, TooLong };
LineRead readLine(std::streambuf& in, size_t maxLine, std::string& line);

// Reads the lines of a whole script (a demo), none longer than `maxLine`
// characters and no more than `maxBytes` in all: false with `error` otherwise.
bool readLines(std::streambuf& in, size_t maxLine, size_t maxBytes, std::vector<std::string>& lines,
               std::string& error);

// A file the game writes. It is written beside its target under the name
// TARGET.partial and renamed over the target only by `finish`, once every
// write has succeeded: a run that fails, or a program that crashes, leaves
// the old file as it was and what it wrote under that other name. A target
// that is not a plain file (a terminal, /dev/null, a pipe) is written directly.
class OutputFile {
public:
    explicit OutputFile(std::string target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& target() const { return target_; }
    // Opens the file to write; false with `error` ("cannot write FILE: reason").
    bool open(std::string& error);
    std::ostream& out();
    // Flushes and closes the file and puts it in place; false with `error`
    // when any write failed (the target is then left as it was).
    bool finish(std::string& error);

private:
    struct Impl;
    std::string target_;
    std::unique_ptr<Impl> d_;
};

// Whether two paths name the same file (or would, once made).
bool sameFile(const std::string& a, const std::string& b);
// Whether `path` lies inside the folder `dir`.
bool insideFolder(const std::string& path, const std::string& dir);

}  // namespace gk
