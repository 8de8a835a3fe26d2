#include "early_memory.hpp"

#include <SDL.h>

#include <atomic>
#include <cstring>

#if defined(__linux__) && !defined(__ANDROID__)
#include <sys/mman.h>
#define GK_EARLY_MEMORY 1
#endif

namespace gk::early_memory {

#ifdef GK_EARLY_MEMORY
namespace {

// The library pads an allocation for its SIMD alignment by well under a page.
constexpr size_t kSlack = 4096;
constexpr size_t kSmallest = 256 * 1024;
constexpr int kMost = 32;

enum State : int { Empty, Waiting, Taken, Gone };
struct Block {
    std::atomic<int> state{Empty};
    void* p = nullptr;
    size_t bytes = 0;  // what was asked for
    size_t mapped = 0;
};
Block g_blocks[kMost];
std::atomic<int> g_count{0};  // blocks published (their fields are set before)
std::atomic<int> g_taken{0};
std::atomic<bool> g_serving{false};

SDL_malloc_func g_malloc;
SDL_calloc_func g_calloc;
SDL_realloc_func g_realloc;
SDL_free_func g_free;

Block* owner(void* p) {
    const int n = g_count.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (g_blocks[i].p == p && g_blocks[i].state.load(std::memory_order_acquire) == Taken) return &g_blocks[i];
    return nullptr;
}

void giveBack(Block& b) {
    munmap(b.p, b.mapped);
    b.state.store(Gone, std::memory_order_release);
}

void* SDLCALL earlyMalloc(size_t n) {
    if (n >= kSmallest && g_serving.load(std::memory_order_acquire)) {
        const int count = g_count.load(std::memory_order_acquire);
        for (int i = 0; i < count; ++i) {
            Block& b = g_blocks[i];
            int waiting = Waiting;
            if (n >= b.bytes && n <= b.bytes + kSlack &&
                b.state.compare_exchange_strong(waiting, Taken, std::memory_order_acq_rel)) {
                g_taken.fetch_add(1, std::memory_order_relaxed);
                return b.p;
            }
        }
    }
    return g_malloc(n);
}

void* SDLCALL earlyCalloc(size_t n, size_t size) { return g_calloc(n, size); }

void* SDLCALL earlyRealloc(void* p, size_t n) {
    Block* b = p ? owner(p) : nullptr;
    if (!b) return g_realloc(p, n);
    void* q = g_malloc(n);
    if (!q) return nullptr;
    std::memcpy(q, p, n < b->mapped ? n : b->mapped);
    giveBack(*b);
    return q;
}

void SDLCALL earlyFree(void* p) {
    if (!p) return;
    if (Block* b = owner(p))
        giveBack(*b);
    else
        g_free(p);
}

}  // namespace

void install() {
    if (g_malloc) return;
    SDL_GetMemoryFunctions(&g_malloc, &g_calloc, &g_realloc, &g_free);
    if (SDL_SetMemoryFunctions(earlyMalloc, earlyCalloc, earlyRealloc, earlyFree) != 0) g_malloc = nullptr;
}

void prepare(const std::vector<size_t>& sizes) {
    if (!g_malloc) return;
    for (size_t bytes : sizes) {
        const int i = g_count.load(std::memory_order_relaxed);
        if (bytes < kSmallest || i >= kMost) continue;
        const size_t mapped = (bytes + kSlack + 4095) / 4096 * 4096;
        // Mapped filled: the system hands over every page now, not at first touch.
        void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p == MAP_FAILED) continue;
        Block& b = g_blocks[i];
        b.p = p;
        b.bytes = bytes;
        b.mapped = mapped;
        b.state.store(Waiting, std::memory_order_relaxed);
        g_count.store(i + 1, std::memory_order_release);
    }
}

void serve(bool on) { g_serving.store(on && g_malloc, std::memory_order_release); }

void releaseUnused() {
    const int n = g_count.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) {
        int waiting = Waiting;
        if (g_blocks[i].state.compare_exchange_strong(waiting, Gone, std::memory_order_acq_rel))
            munmap(g_blocks[i].p, g_blocks[i].mapped);
    }
}

int taken() { return g_taken.load(std::memory_order_relaxed); }

int waiting() {
    int w = 0;
    const int n = g_count.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) w += g_blocks[i].state.load(std::memory_order_acquire) == Waiting;
    return w;
}

#else
void install() {}
void prepare(const std::vector<size_t>&) {}
void serve(bool) {}
void releaseUnused() {}
int taken() { return 0; }
int waiting() { return 0; }
#endif

}  // namespace gk::early_memory
