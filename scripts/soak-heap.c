/* The heap sampler of scripts/soak: a library preloaded into cloud-client (LD_PRELOAD) that
 * writes the allocator's figures (glibc mallinfo2, every arena) into the file named by
 * SOAK_HEAP_LOG every SOAK_HEAP_SECONDS seconds (default 60), one line a sample:
 *
 *   SECONDS_SINCE_START IN_USE_BYTES ARENA_BYTES MMAPPED_BYTES FREE_BYTES
 *
 * IN_USE_BYTES is what the program holds (uordblks + hblkhd); ARENA_BYTES what the arenas took
 * from the system (arena), FREE_BYTES what of it is free (fordblks). It takes the two variables
 * out of the environment at start, so that programs the client starts are not sampled. One
 * thread of its own, detached, which scripts/soak counts out of the client's threads.
 *
 *   cc -shared -fPIC -O2 -o soak-heap.so scripts/soak-heap.c -pthread
 */
#define _GNU_SOURCE
#include <malloc.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static char log_path[4096];
static double interval_seconds = 60.0;

static double monotonic_seconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static void write_sample(double since) {
    const struct mallinfo2 m = mallinfo2();
    FILE* out = fopen(log_path, "a");
    if (!out) return;
    fprintf(out, "%.0f %zu %zu %zu %zu\n", since, m.uordblks + m.hblkhd, m.arena, m.hblkhd, m.fordblks);
    fclose(out);
}

static void* sample_loop(void* unused) {
    (void)unused;
    const double start = monotonic_seconds();
    for (unsigned long n = 0;; ++n) {
        /* Each sample at its own point of the timetable: a slow write does not shift the rest. */
        const double due = start + (double)n * interval_seconds;
        double now = monotonic_seconds();
        while (now < due) {
            const double left = due - now;
            struct timespec pause = {(time_t)left, (long)((left - (double)(time_t)left) * 1e9)};
            nanosleep(&pause, NULL);
            now = monotonic_seconds();
        }
        write_sample(now - start);
    }
    return NULL;
}

__attribute__((constructor)) static void start_sampling(void) {
    const char* path = getenv("SOAK_HEAP_LOG");
    const char* seconds = getenv("SOAK_HEAP_SECONDS");
    if (!path || !*path || strlen(path) >= sizeof log_path) return;
    strcpy(log_path, path);
    if (seconds && atof(seconds) > 0) interval_seconds = atof(seconds);
    unsetenv("SOAK_HEAP_LOG");
    unsetenv("SOAK_HEAP_SECONDS");
    unsetenv("LD_PRELOAD");
    pthread_t thread;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (pthread_create(&thread, &attributes, sample_loop, NULL) != 0) {
        FILE* out = fopen(log_path, "a");
        if (out) {
            fputs("# the sampler's thread could not start\n", out);
            fclose(out);
        }
    }
    pthread_attr_destroy(&attributes);
}
