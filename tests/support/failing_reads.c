/* Preloaded into a program under test (LD_PRELOAD), makes its reads of one file fail as a
 * failing disk or a dropped network share does: pread of the file whose path ends with
 * $RBTEST_FAIL_READS_OF serves $RBTEST_FAIL_READS_AFTER bytes in all, in this process, and
 * then fails with EIO. Without $RBTEST_FAIL_READS_AFTER no read fails, and with
 * $RBTEST_READ_DELAY_MS each read of the file first waits that long, so that a test can act
 * while the program works. Other files, and every read while the variables are unset, go to
 * the C library untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

typedef ssize_t (*PreadFunction)(int, void *, size_t, off_t);

static atomic_ullong served;

static int ReadsOfThisFileMisbehave(int fd) {
    const char *suffix = getenv("RBTEST_FAIL_READS_OF");
    if (suffix == NULL || suffix[0] == '\0') return 0;
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0) return 0;
    path[length] = '\0';
    const size_t want = strlen(suffix);
    return (size_t)length >= want && strcmp(path + length - want, suffix) == 0;
}

/* The bytes still served before reads fail. */
static unsigned long long Allowance(void) {
    const char *after = getenv("RBTEST_FAIL_READS_AFTER");
    if (after == NULL) return ULLONG_MAX;
    const unsigned long long limit = strtoull(after, NULL, 10);
    const unsigned long long done = atomic_load(&served);
    return done < limit ? limit - done : 0;
}

static ssize_t Read(const char *name, int fd, void *buffer, size_t count, off_t offset) {
    static PreadFunction real[2];
    const int which = strcmp(name, "pread") == 0 ? 0 : 1;
    if (real[which] == NULL) real[which] = (PreadFunction)dlsym(RTLD_NEXT, name);
    if (!ReadsOfThisFileMisbehave(fd)) return real[which](fd, buffer, count, offset);
    const char *delay = getenv("RBTEST_READ_DELAY_MS");
    if (delay != NULL) usleep((useconds_t)(strtoul(delay, NULL, 10) * 1000));
    const unsigned long long allowance = Allowance();
    if (allowance == 0) {
        errno = EIO;
        return -1;
    }
    if (count > allowance) count = (size_t)allowance;
    const ssize_t got = real[which](fd, buffer, count, offset);
    if (got > 0) atomic_fetch_add(&served, (unsigned long long)got);
    return got;
}

ssize_t pread(int fd, void *buffer, size_t count, off_t offset) {
    return Read("pread", fd, buffer, count, offset);
}

ssize_t pread64(int fd, void *buffer, size_t count, off_t offset) {
    return Read("pread64", fd, buffer, count, offset);
}
