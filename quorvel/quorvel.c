/*
 * libquorvel.so: the host utilities the filter imports (UTGetGlobalOption, UTwsstrcpy) and
 * the host-side UTSetGlobalOption. Options are process-wide; a small fixed table guarded by
 * a mutex, since hosts may set options from any thread.
 */
#include "host.h"

#include <pthread.h>
#include <string.h>

#define QUORVEL_API __attribute__((visibility("default")))

enum { MAX_OPTIONS = 32, MAX_OPTION_SIZE = 256 };

typedef struct {
    uint32_t option;
    uint32_t size;
    int used;
    unsigned char value[MAX_OPTION_SIZE];
} StoredOption;

static StoredOption options[MAX_OPTIONS];
static pthread_mutex_t optionsLock = PTHREAD_MUTEX_INITIALIZER;

static StoredOption *FindOption(uint32_t option) {
    for (int i = 0; i < MAX_OPTIONS; ++i)
        if (options[i].used && options[i].option == option) return &options[i];
    return NULL;
}

static StoredOption *FreeSlot(void) {
    for (int i = 0; i < MAX_OPTIONS; ++i)
        if (!options[i].used) return &options[i];
    return NULL;
}

QUORVEL_API int32_t UTGetGlobalOption(uint32_t option, void *buffer, uint32_t *size) {
    if (size == NULL) return -1;
    pthread_mutex_lock(&optionsLock);
    const StoredOption *stored = FindOption(option);
    int32_t result = -1;
    if (stored != NULL) {
        uint32_t count = stored->size < *size ? stored->size : *size;
        if (count > 0 && buffer != NULL) memcpy(buffer, stored->value, count);
        *size = buffer != NULL ? count : 0;
        result = 0;
    }
    pthread_mutex_unlock(&optionsLock);
    return result;
}

/* Keeps at most 256 bytes of a value; a larger value is refused rather than cut. */
QUORVEL_API int32_t UTSetGlobalOption(uint32_t option, const void *value, uint32_t size) {
    if (value != NULL && size > MAX_OPTION_SIZE) return -1;
    pthread_mutex_lock(&optionsLock);
    StoredOption *stored = FindOption(option);
    int32_t result = 0;
    if (value == NULL) {
        if (stored != NULL) stored->used = 0;
    } else {
        if (stored == NULL) stored = FreeSlot();
        if (stored == NULL) {
            result = -1;
        } else {
            stored->option = option;
            stored->size = size;
            stored->used = 1;
            if (size > 0) memcpy(stored->value, value, size);
        }
    }
    pthread_mutex_unlock(&optionsLock);
    return result;
}

QUORVEL_API uint16_t *UTwsstrcpy(uint16_t *destination, const char *source) {
    size_t i = 0;
    do {
        destination[i] = (unsigned char)source[i];
    } while (source[i++] != '\0');
    return destination;
}
