/*
 * Zeroes memory through explicit_bzero, because optimisers may remove a plain memset.
 */
#include "frame/guards.h"

#include <string.h>

void wipe(void* p, size_t n) {
    explicit_bzero(p, n);
}
