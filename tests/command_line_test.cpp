// The game's command line as a user meets it: the program itself is run,
// with files made for each case, and its exit code, its one line of
// complaint and the files it leaves are checked. Windowed runs use SDL's
// dummy video and audio, so they need no display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Ran {
    int code = -1;
    std::string out, err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of its own for each case, removed after it.
struct Scratch {
    fs::path dir;
    explicit Scratch(const std::string& tag) {
        dir = fs::temp_directory_path() / ("gk_cli_" + tag + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
        return path(name);
    }
    // Runs the game with `args` (in this folder), standard input from `input`.
    Ran run(std::vector<std::string> args, const std::string& input = "/dev/null") const {
        args.insert(args.begin(), GK_GAME_BINARY);
        const std::string out = path(".stdout"), err = path(".stderr");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("SDL_", 0) != 0) env.push_back(*e);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string cwd = fs::current_path().string();
        fs::current_path(dir);
        pid_t pid = 0;
        Ran r;
        const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
        fs::current_path(cwd);
        posix_spawn_file_actions_destroy(&fa);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return r;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = slurp(out);
        r.err = slurp(err);
        fs::remove(out);
        fs::remove(err);
        return r;
    }
};

const std::string kScript = "start\nprint screen\n";
const std::string kKept = "an old file, kept\n";

// A refusal is one line on standard error, naming what it refuses.
void expectOneLine(const Ran& r, int code, const std::string& says, const std::string& what) {
    EXPECT_EQ(r.code, code) << what << ": " << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": one line, not\n" << r.err;
}

// An output is never an input of the same run, nor opened before the inputs
// have been read: whatever is refused, every file given is as it was.
TEST(CommandLine, AnOutputNeverOverwritesAnInput) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // "@NAME": a file of the case's folder
        const char* says;
    } cases[] = {
        {"the script as its own trace",
         {"--headless", "--script", "@s.script", "--trace", "@s.script"},
         "is the script"},
        {"the script by another path",
         {"--headless", "--script", "@s.script", "--trace", "@./sub/../s.script"},
         "is the script"},
        {"a script that is not there",
         {"--headless", "--script", "@none.script", "--trace", "@keep.txt"},
         "cannot read"},
        {"a demo recorded over itself",
         {"--demo", "@s.script", "--record", "@s.script", "--frames", "3"},
         "is the demo"},
        {"a trace and a recording in one file",
         {"--record", "@keep.txt", "--trace", "@keep.txt", "--frames", "3"},
         "is also the --trace file"},
        {"a trace into the asset library",
         {"--headless", "--script", "@s.script", "--trace", "@lib/library.json", "--assets", "@lib"},
         "lies in the asset library"},
    };
    for (const Case& c : cases) {
        Scratch t("in");
        t.write("s.script", kScript);
        t.write("keep.txt", kKept);
        fs::create_directories(t.dir / "sub");
        fs::copy(GK_GAME_ASSETS, t.dir / "lib", fs::copy_options::recursive);
        const std::string library = slurp(t.dir / "lib/library.json");
        std::vector<std::string> args;
        for (auto& a : c.args) args.push_back(a[0] == '@' ? t.path(a.substr(1)) : a);
        expectOneLine(t.run(args), 2, c.says, c.what);
        EXPECT_EQ(slurp(t.dir / "s.script"), kScript) << c.what;
        EXPECT_EQ(slurp(t.dir / "keep.txt"), kKept) << c.what;
        EXPECT_EQ(slurp(t.dir / "lib/library.json"), library) << c.what;
        EXPECT_FALSE(fs::exists(t.dir / "keep.txt.partial")) << c.what << ": nothing opened";
    }
}

// An output replaces its file only when the run ends well; a run that fails
// leaves the old file whole and what it wrote beside it.
TEST(CommandLine, AnOutputTakesItsPlaceOnlyWhenTheRunEndsWell) {
    Scratch t("done");
    t.write("keep.txt", kKept);
    const std::string good = t.write("good.script", "start\nframes 2\n");
    Ran r = t.run(
        {"--headless", "--script", t.write("bad.script", "start\nframes 2\ndance\n"), "--trace", t.path("keep.txt")});
    expectOneLine(r, 2, "script line 3: unknown command 'dance'", "a script that fails");
    EXPECT_EQ(slurp(t.dir / "keep.txt"), kKept);
    EXPECT_NE(slurp(t.dir / "keep.txt.partial").find("frame 2 "), std::string::npos) << "what the run wrote is kept";

    r = t.run({"--headless", "--script", good, "--trace", t.path("keep.txt")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(t.dir / "keep.txt").substr(0, 8), "frame 1 ");
    EXPECT_FALSE(fs::exists(t.dir / "keep.txt.partial"));

    // The window: a recording replaces the old one once the game has closed.
    t.write("rec.script", kKept);
    r = t.run({"--record", t.path("rec.script"), "--seed", "4", "--frames", "3"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(slurp(t.dir / "rec.script").find("\nseed 4\nstart\n"), std::string::npos) << slurp(t.dir / "rec.script");
}

// Input that cannot be read, or never ends, is an error with one line, and
// memory stays bounded by the longest line a script may have.
TEST(CommandLine, InputThatCannotBeReadIsAnError) {
    Scratch t("read");
    fs::create_directories(t.dir / "folder");
    const std::string tooLong(2 << 20, 'a');
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        const char* says;
    } cases[] = {
        {"a folder as the script", {"--headless", "--script", t.path("folder")}, "/dev/null", "is a folder"},
        {"an endless script",
         {"--headless", "--script", "/dev/zero"},
         "/dev/null",
         "script line 1: longer than 1048576 characters"},
        {"an endless line on standard input",
         {"--headless", "--script", "-"},
         "/dev/zero",
         "script line 1: longer than 1048576 characters"},
        {"a long line on standard input",
         {"--headless", "--script", "-"},
         t.write("long", "start\n" + tooLong + "\n"),
         "script line 2: longer than"},
        {"a folder as standard input", {"--headless", "--script", "-"}, t.path("folder"), "cannot read standard input"},
        {"a folder as the demo", {"--demo", t.path("folder"), "--frames", "3"}, "/dev/null", "is a folder"},
        {"an endless demo", {"--demo", "/dev/zero", "--frames", "3"}, "/dev/null", "is longer than 1048576"},
        {"a demo of 65 MiB of blank lines",
         {"--demo", t.write("big.script", std::string(65u << 20, '\n')), "--frames", "3"},
         "/dev/null",
         "longer than 67108864 bytes"},
    };
    for (const Case& c : cases) expectOneLine(t.run(c.args, c.input), 2, c.says, c.what);
}

// A write that fails fails the run, with one line, once the game has
// closed; an output that cannot be made is refused before the game starts.
TEST(CommandLine, AWriteThatFailsFailsTheRun) {
    Scratch t("write");
    const std::string script = t.write("s.script", kScript), gone = t.path("no/such/folder/out");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {"a headless trace into no folder", {"--headless", "--script", script, "--trace", gone}, 2, "cannot write"},
        {"a window's trace into no folder", {"--trace", gone, "--frames", "3"}, 2, "cannot write"},
        {"a recording into no folder", {"--record", gone, "--frames", "3"}, 2, "cannot write"},
        {"a frame log into no folder", {"--frame-log", gone, "--frames", "3"}, 2, "cannot write"},
        {"a trace where nothing can be written",
         {"--headless", "--script", script, "--trace", "/proc/version"},
         2,
         "cannot write /proc/version"},
        {"a headless trace on a full disk",
         {"--headless", "--script", script, "--trace", "/dev/full"},
         1,
         "cannot write /dev/full: No space left on device"},
        {"a window's trace on a full disk", {"--trace", "/dev/full", "--frames", "3"}, 1, "No space left on device"},
        {"a recording on a full disk", {"--record", "/dev/full", "--frames", "3"}, 1, "No space left on device"},
        {"a frame log on a full disk", {"--frame-log", "/dev/full", "--frames", "3"}, 1, "No space left on device"},
    };
    for (const Case& c : cases) expectOneLine(t.run(c.args), c.code, c.says, c.what);
}

// The runner's edges: an option that means nothing where it is given is
// refused, not dropped; seed 0 is seed 0 everywhere.
TEST(CommandLine, NoOptionIsIgnoredWithoutAWord) {
    Scratch t("edges");
    const std::string script = t.write("s.script", kScript);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"--start headless", {"--headless", "--script", script, "--start", "menu"}, "--start is for the window"},
        {"--lab headless", {"--headless", "--script", script, "--lab"}, "--lab is for the window"},
        {"--record headless",
         {"--headless", "--script", script, "--record", t.path("r")},
         "--record is for the window"},
        {"a lone -v", {"-v", "--frames", "3"}, "-v goes with --check-assets"},
    };
    for (const Case& c : cases) expectOneLine(t.run(c.args), 2, c.says, c.what);

    // The deal of fun stuff shows the seed: --seed 0 deals as the script's `seed 0` does.
    const std::string deal = t.write("deal.script", "start funstuff_random\nframes 1\n");
    auto traced = [&](const std::vector<std::string>& seedArgs, const std::string& file) {
        std::vector<std::string> args = {"--headless", "--script", file, "--trace", t.path("trace")};
        args.insert(args.end(), seedArgs.begin(), seedArgs.end());
        EXPECT_EQ(t.run(args).code, 0);
        return slurp(t.dir / "trace");
    };
    const std::string zero = traced({"--seed", "0"}, deal);
    EXPECT_EQ(zero, traced({}, t.write("deal0.script", "seed 0\nstart funstuff_random\nframes 1\n")));
    EXPECT_NE(zero, traced({"--seed", "1"}, deal)) << "--seed 0 is not seed 1";
    // In the window too, where it used to mean a seed from the clock.
    Ran r = t.run({"--seed", "0", "--record", t.path("r.script"), "--frames", "3"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(slurp(t.dir / "r.script").find("\nseed 0\n"), std::string::npos) << slurp(t.dir / "r.script");
}

}  // namespace
