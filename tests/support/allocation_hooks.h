/*
 * The C side of the allocation counter: per-thread counts kept by the replaced allocator
 * entry points of allocation_hooks.c.
 */
#ifndef RBTEST_ALLOCATION_HOOKS_H
#define RBTEST_ALLOCATION_HOOKS_H

#include <stdint.h>

#ifndef RBTEST_HEAP_HOOKS
#define RBTEST_HEAP_HOOKS 1
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    RBTEST_HEAP_MALLOC,
    RBTEST_HEAP_CALLOC,
    RBTEST_HEAP_REALLOC,
    RBTEST_HEAP_FREE,
    RBTEST_HEAP_CALL_KINDS
};

void rbtest_heap_counting(int on);
void rbtest_heap_reset(void);
uint64_t rbtest_heap_count(int kind);
/* The allocation call of this number (1 = the first counted) returns NULL; 0 = none. */
void rbtest_heap_fail_allocation(uint64_t number);

#ifdef __cplusplus
}
#endif

#endif
