// alloc_counter.cpp - see alloc_counter.h. Deliberately includes no C
// library header that declares malloc, so that the definitions below are
// the only ones this file sees.
#include "tools/bench/alloc_counter.h"

#ifndef FINLINES_COUNT_ALLOCATIONS
// Counting is on unless the build defines this as 0, which selects the empty versions below.
#define FINLINES_COUNT_ALLOCATIONS 1
#endif

#if !FINLINES_COUNT_ALLOCATIONS
// Leaves the tally untouched, so a caller asks countingAvailable() before taking its numbers as a
// result.
void startCounting(AllocationTally*) {}
void stopCounting() {}
int countingAvailable() { return 0; }
#else

#include <atomic>
#include <cstddef>
#include <new>

extern "C" {
// glibc's own entry points. Calling malloc or free by name in the replacements would come straight
// back to them.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
void* __libc_memalign(size_t alignment, size_t size);

// Bounds of the executable's code, from the linker.
extern char __executable_start[];
// Declared as arrays because only the addresses of these linker symbols mean anything; there is no
// object to read.
extern char etext[];
}

namespace {
// Not a pointer to a struct of atomics: the driver's threads allocate
// while the frame is drawn, so each count is an atomic of its own.
std::atomic<bool> counting{false};
std::atomic<long> ours{0}, others{0};
// Used by startCounting and stopCounting alone; the allocating threads touch just the atomics.
AllocationTally* target = nullptr;

// `caller` must be taken in the replaced function itself. Taken in here or in a helper, it would
// be an address in this file, and each allocation would count as ours. Relaxed order is enough, as
// the counts guard no other data.
inline void note(void* caller) {
    if (!counting.load(std::memory_order_relaxed)) return;
    const char* at = (const char*)caller;
    if (at >= __executable_start && at < etext)
        ours.fetch_add(1, std::memory_order_relaxed);
    else
        others.fetch_add(1, std::memory_order_relaxed);
}

// Raises small alignments to that of a pointer, so 1 becomes 8 on a 64-bit machine.
void* alignedBlock(size_t alignment, size_t size) {
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    return __libc_memalign(alignment, size);
}

// Goes to __libc_malloc rather than malloc, so a `new` is counted once. Size 0 becomes 1 because
// operator new must return a non-null pointer even then.
void* newBlock(size_t size) {
    void* block = __libc_malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

void* newAlignedBlock(size_t size, std::align_val_t alignment) {
    void* block = alignedBlock((size_t)alignment, size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}
}  // namespace

int countingAvailable() { return 1; }

// The counts are cleared before the flag goes up, so an allocation on another thread cannot be
// counted and then wiped.
void startCounting(AllocationTally* tally) {
    target = tally;
    ours.store(0);
    others.store(0);
    counting.store(true);
}

void stopCounting() {
    counting.store(false);
    if (target) {
        // Added, not assigned: a tally used for several start and stop pairs accumulates, and the
        // caller sets it to zero first.
        target->ours += ours.load();
        target->others += others.load();
    }
    // A second stopCounting then finds no target and adds nothing.
    target = nullptr;
}

// --- the C allocator --------------------------------------------------------
extern "C" {
void* malloc(size_t size) noexcept {
    note(__builtin_return_address(0));
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
    note(__builtin_return_address(0));
    return __libc_calloc(count, size);
}

// Each call counts as one allocation, whether the block moves, grows in place or shrinks.
void* realloc(void* block, size_t size) noexcept {
    note(__builtin_return_address(0));
    return __libc_realloc(block, size);
}

// Frees are not counted. Blocks from all the functions here come from the same C library
// allocator, so one release call fits them all.
void free(void* block) noexcept { __libc_free(block); }

void* memalign(size_t alignment, size_t size) noexcept {
    note(__builtin_return_address(0));
    return alignedBlock(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    note(__builtin_return_address(0));
    return alignedBlock(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
    note(__builtin_return_address(0));
    void* block = alignedBlock(alignment, size);
    // The error is the return value, and *result is left unwritten on failure.
    if (!block) return 12;  // ENOMEM
    *result = block;
    return 0;
}

void* valloc(size_t size) noexcept {
    note(__builtin_return_address(0));
    return alignedBlock(4096, size);
}

void* pvalloc(size_t size) noexcept {
    note(__builtin_return_address(0));
    // Rounds up to whole pages of 4096: 1 gives 4096, 4096 stays, 4097 gives 8192.
    return alignedBlock(4096, (size + 4095) & ~(size_t)4095);
}
}

// --- the C++ allocator ------------------------------------------------------
void* operator new(size_t size) {
    note(__builtin_return_address(0));
    return newBlock(size);
}
void* operator new[](size_t size) {
    note(__builtin_return_address(0));
    return newBlock(size);
}
// The nothrow forms hand back null on failure instead of going through newBlock, which throws.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    note(__builtin_return_address(0));
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    note(__builtin_return_address(0));
    return __libc_malloc(size ? size : 1);
}
void* operator new(size_t size, std::align_val_t alignment) {
    note(__builtin_return_address(0));
    return newAlignedBlock(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
    note(__builtin_return_address(0));
    return newAlignedBlock(size, alignment);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    note(__builtin_return_address(0));
    return alignedBlock((size_t)alignment, size ? size : 1);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    note(__builtin_return_address(0));
    return alignedBlock((size_t)alignment, size ? size : 1);
}

// Size and alignment are ignored in all the forms below, since __libc_free needs only the pointer,
// also for aligned blocks.
void operator delete(void* block) noexcept { __libc_free(block); }
void operator delete[](void* block) noexcept { __libc_free(block); }
void operator delete(void* block, size_t) noexcept { __libc_free(block); }
void operator delete[](void* block, size_t) noexcept { __libc_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete(void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { __libc_free(block); }

#endif  // FINLINES_COUNT_ALLOCATIONS
