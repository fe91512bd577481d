// alloc_counter.h - counts heap allocations while frames are drawn.
//
// The benchmark replaces malloc, calloc, realloc, the aligned allocators
// and every global operator new with versions that count and then call the
// C library's own allocator. Each allocation is put down to its immediate
// caller: "ours" when that lies in this program's own code (everything of
// finlines is linked in statically), "others" when it lies in a shared
// library (the GL driver, LLVM, the C and C++ libraries), on any thread.
#pragma once

struct AllocationTally {
    long ours;
    long others;
};

// Counts into *tally until stopCounting(). Not nested.
void startCounting(AllocationTally* tally);
void stopCounting();

// 0 in a sanitizer build: the sanitizer brings its own allocator, which
// must not be replaced, so nothing is counted there.
int countingAvailable();
