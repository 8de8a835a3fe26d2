// A game killed at any moment of a save leaves the records it had or the ones
// it was writing, never a mix and never nothing: a child process saves in a
// loop and is killed (SIGKILL) at a random moment, a thousand times over.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "records_helpers.hpp"
#include "shell/records.hpp"

namespace gk {
namespace {

// The child: saves without end, each save one more play of the lemongrass drink,
// and a padding cook whose dishes change the file's length from save to save.
// One byte down the pipe after every save that returned.
[[noreturn]] void saveForever(const std::string& dir, int report) {
    Records r(dir);
    r.load();
    for (int i = 0;; ++i) {
        r.switchTo(kGuestName);
        r.recordDish("game_takrai", i % 101, i % 4, 1000L * (i % 120));
        r.remove("PAD");
        r.switchTo("PAD");
        for (int d = 0; d < (i * 7) % 23; ++d) r.recordDish("game_d" + std::to_string(d), d, 1, d);
        r.switchTo(kGuestName);
        if (!r.save()) _exit(3);
        const char one = 's';
        if (::write(report, &one, 1) != 1) _exit(4);
    }
}

TEST(RecordsKill, AKilledSaveLeavesTheOldRecordsOrTheNew) {
    // In memory where the machine has such a folder: a kill tests the rename, not the disk,
    // and a thousand rounds of flushes to a disk would take a while.
    test::TempFolder dir("/dev/shm");
    std::mt19937 rng(29);
    int plays = 0;  // what the file held before each round
    int torn = 0;
    for (int round = 0; round < 1000; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            saveForever(dir.path(), pipeFds[1]);
        }
        ::close(pipeFds[1]);
        // Let it finish 0 to 2 saves, then kill it somewhere in the next ones.
        const int before = static_cast<int>(rng() % 3);
        int reported = 0;
        char buf[64];
        while (reported < before) {
            ssize_t n = ::read(pipeFds[0], buf, 1);
            ASSERT_EQ(n, 1) << "the saving child stopped by itself";
            ++reported;
        }
        volatile unsigned spin = 0;
        for (unsigned k = rng() % 40000; k > 0; --k) spin = spin + k;
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;
        for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) reported += static_cast<int>(n);
        ::close(pipeFds[0]);

        // The next start: the file reads, and holds the saves reported, or one more
        // (killed between the rename and its report).
        Records next(dir.path());
        next.load();
        ASSERT_EQ(next.notice(), "") << "round " << round;
        const int now = next.dish("game_takrai").plays;
        ASSERT_TRUE(now == plays + reported || now == plays + reported + 1)
            << "round " << round << ": the file held " << plays << " plays, " << reported
            << " saves were reported, and it now holds " << now;
        torn += now == plays + reported + 1;
        plays = now;
    }
    // Kills fell inside saves, not only between them.
    EXPECT_GT(plays, 0);
    RecordProperty("killedAfterRename", torn);
}

}  // namespace
}  // namespace gk
