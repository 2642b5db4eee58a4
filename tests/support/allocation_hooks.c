/*
 * The test program's malloc, calloc, realloc and free: while a window is open they count
 * calls on the current thread and fail the one allocation asked for; otherwise they forward
 * to the C library's own allocator. Left out of sanitizer builds, whose runtimes replace the
 * allocator themselves.
 */
#include <stddef.h>
#include <stdint.h>

#include "allocation_hooks.h"

static _Thread_local int counting;
static _Thread_local uint64_t counts[RBTEST_HEAP_CALL_KINDS];
static _Thread_local uint64_t allocations;       /* malloc, calloc and realloc calls */
static _Thread_local uint64_t failingAllocation; /* 0 = none */

void rbtest_heap_counting(int on) { counting = on; }

void rbtest_heap_reset(void) {
    for (int i = 0; i < RBTEST_HEAP_CALL_KINDS; ++i) counts[i] = 0;
    allocations = 0;
    failingAllocation = 0;
}

void rbtest_heap_fail_allocation(uint64_t number) { failingAllocation = number; }

uint64_t rbtest_heap_count(int kind) { return counts[kind]; }

#if RBTEST_HEAP_HOOKS

void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void __libc_free(void *block);

/* Counts a call; for an allocation, true when it is the one that must fail. */
static int Count(int kind) {
    if (!counting) return 0;
    ++counts[kind];
    if (kind == RBTEST_HEAP_FREE) return 0;
    return ++allocations == failingAllocation;
}

void *malloc(size_t size) {
    if (Count(RBTEST_HEAP_MALLOC)) return NULL;
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
    if (Count(RBTEST_HEAP_CALLOC)) return NULL;
    return __libc_calloc(count, size);
}

/* A failing realloc leaves the block as it was, as the C library's does. */
void *realloc(void *block, size_t size) {
    if (Count(RBTEST_HEAP_REALLOC)) return NULL;
    return __libc_realloc(block, size);
}

void free(void *block) {
    Count(RBTEST_HEAP_FREE);
    __libc_free(block);
}

#endif
