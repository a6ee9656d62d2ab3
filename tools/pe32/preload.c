/* Wine's 32-bit loader under qemu-i386 user emulation: what Wine's own preloader does, and
 * the page-fault number qemu leaves out, from an LD_PRELOAD library (scripts/pe32-env builds
 * it with the host compiler for i386; scripts/pe32-env's loader script preloads it).
 *
 * 1. Reserved areas. Wine's preloader maps the areas a Windows process expects to own
 *    (the low 64 KiB, the DOS area, the low memory area where executables and DLLs go,
 *    the top-down area below 2 GiB) before the dynamic loader puts anything there, and
 *    hands ntdll their list as wine_main_preload_info. Without the list ntdll probes the
 *    whole address space for free room, which under emulation takes over a minute per
 *    process. Here the areas are reserved as far as nothing is mapped in them yet (the
 *    libraries that the dynamic loader already placed stay where they are) and the
 *    loader's table points at them.
 * 2. Page faults. qemu 7.2 delivers SIGSEGV for a page fault with trapno left at 0 (a
 *    divide error on x86), so Wine's handler raises the wrong exception: stack guard pages
 *    do not grow and access violations caught by SEH are not access violations. The
 *    SIGSEGV handler that ntdll installs is wrapped: a fault with a memory address
 *    (SEGV_MAPERR, SEGV_ACCERR) reaches it with trapno 14 (page fault) and the error code
 *    qemu recorded.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <ucontext.h>

/* The loader's record of one reserved area (wine/loader/preloader.c). */
struct wine_preload_info {
    void *addr;
    size_t size;
};

/* The areas of Wine's preloader for i386, with room for the pieces they are split into
 * around mappings that are already there. */
static const struct {
    uintptr_t start, end;
} wanted[] = {
    {0x00010000u, 0x00110000u}, /* DOS area (the page at 0 stays unmapped, as under the
                                   preloader once the process runs) */
    {0x00110000u, 0x68000000u}, /* low memory area: executables, DLLs, heaps */
    {0x7f000000u, 0x82000000u}, /* top-down allocations, shared heap, virtual heap */
};

#define MAX_AREAS 64
static struct wine_preload_info areas[MAX_AREAS + 1];
static int area_count;

/* The mappings the process has now, from /proc/self/maps (qemu presents the guest's). */
#define MAX_MAPS 512
static uintptr_t map_start[MAX_MAPS], map_end[MAX_MAPS];
static int map_count;

static void read_maps(void)
{
    FILE *f = fopen("/proc/self/maps", "r");
    if (!f)
        return;
    char line[512];
    while (map_count < MAX_MAPS && fgets(line, sizeof line, f)) {
        unsigned long long s, e;
        if (sscanf(line, "%llx-%llx", &s, &e) == 2 && s < 0x100000000ull) {
            map_start[map_count] = (uintptr_t)s;
            map_end[map_count] = e > 0xffffffffull ? 0xffffffffu : (uintptr_t)e;
            map_count++;
        }
    }
    fclose(f);
}

/* Reserves [start, end) with nothing readable in it, if the system gives exactly that. */
static void reserve(uintptr_t start, uintptr_t end)
{
    if (end <= start || area_count >= MAX_AREAS)
        return;
    void *p = mmap((void *)start, end - start, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return;
    if ((uintptr_t)p != start) { /* the system chose another place: not ours to keep */
        munmap(p, end - start);
        return;
    }
    areas[area_count].addr = p;
    areas[area_count].size = end - start;
    area_count++;
}

/* Reserves the free parts of [start, end) between the mappings read before. */
static void reserve_free(uintptr_t start, uintptr_t end)
{
    uintptr_t at = start;
    while (at < end) {
        uintptr_t next = end; /* the first mapping that overlaps [at, end) */
        uintptr_t next_end = end;
        for (int i = 0; i < map_count; i++) {
            if (map_end[i] > at && map_start[i] < next) {
                next = map_start[i] > at ? map_start[i] : at;
                next_end = map_end[i];
            }
        }
        reserve(at, next);
        if (next >= end)
            break;
        at = next_end;
    }
}

__attribute__((constructor)) static void reserve_areas(void)
{
    /* Children started by Wine get the library from the loader script again; the Windows
     * programs' environment does not carry it. */
    unsetenv("LD_PRELOAD");

    struct wine_preload_info **table = dlsym(RTLD_DEFAULT, "wine_main_preload_info");
    if (!table)
        return; /* not Wine's loader */
    read_maps();
    for (size_t i = 0; i < sizeof wanted / sizeof wanted[0]; i++)
        reserve_free(wanted[i].start, wanted[i].end);
    areas[area_count].addr = NULL;
    areas[area_count].size = 0;
    *table = areas;
}

/* ---- SIGSEGV with its page-fault number ---- */

enum { TRAP_PAGE_FAULT = 14 };

typedef void (*info_handler)(int, siginfo_t *, void *);
static info_handler wine_segv_handler;

static void segv_with_trap_number(int sig, siginfo_t *info, void *context)
{
    ucontext_t *uc = context;
    if ((info->si_code == SEGV_MAPERR || info->si_code == SEGV_ACCERR) &&
        uc->uc_mcontext.gregs[REG_TRAPNO] != TRAP_PAGE_FAULT)
        uc->uc_mcontext.gregs[REG_TRAPNO] = TRAP_PAGE_FAULT;
    wine_segv_handler(sig, info, context);
}

typedef int (*sigaction_fn)(int, const struct sigaction *, struct sigaction *);

int sigaction(int sig, const struct sigaction *act, struct sigaction *old)
{
    static sigaction_fn real;
    if (!real)
        real = (sigaction_fn)dlsym(RTLD_NEXT, "sigaction");
    if (sig != SIGSEGV)
        return real(sig, act, old);

    info_handler before = wine_segv_handler;
    int result;
    if (act && (act->sa_flags & SA_SIGINFO) && act->sa_sigaction != segv_with_trap_number) {
        struct sigaction wrapped = *act;
        wrapped.sa_sigaction = segv_with_trap_number;
        wine_segv_handler = act->sa_sigaction;
        result = real(sig, &wrapped, old);
        if (result != 0)
            wine_segv_handler = before;
    } else {
        result = real(sig, act, old);
        if (result == 0 && act)
            wine_segv_handler = NULL;
    }
    /* The caller sees its own handler where it set one. */
    if (result == 0 && old && (old->sa_flags & SA_SIGINFO) &&
        old->sa_sigaction == segv_with_trap_number && before)
        old->sa_sigaction = before;
    return result;
}
