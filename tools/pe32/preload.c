/* Wine's 32-bit loader under qemu-i386 user emulation: what Wine's own preloader does, each
 * thread's own storage, and the page-fault number qemu leaves out, from an LD_PRELOAD library (scripts/pe32-env builds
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
 * 2. Thread storage. qemu 7.2 keeps one global descriptor table for all the threads of a
 *    process, while Linux gives each thread its own thread-storage entries; every thread's
 *    %gs names the same entry, so a thread that reloads %gs (each return from a signal
 *    handler does, and Wine's i386 code does) gets the storage of the thread that was
 *    started last: errno, the stack guard ("stack smashing detected") and every
 *    thread-local variable of another thread. Here each thread gets an LDT entry of its
 *    own with its storage's base, and %gs names that entry, so a reload finds the thread's
 *    own storage. For the same reason Wine's request for a GDT entry of its own (it would
 *    name every thread's TEB through it, %fs) is refused, so that Wine takes an LDT entry
 *    per thread, as it does where the GDT has none left.
 * 3. Page faults. qemu 7.2 delivers SIGSEGV for a page fault with trapno -1 (no trap at
 *    all; Wine logs "Got unexpected trap -1"), so Wine's handler raises the wrong
 *    exception: stack guard pages do not grow and access violations caught by SEH are not
 *    access violations. The
 *    SIGSEGV handler that ntdll installs is wrapped: a fault with a memory address
 *    (SEGV_MAPERR, SEGV_ACCERR) reaches it with trapno 14 (page fault) and the error code
 *    qemu recorded.
 */
#define _GNU_SOURCE
#include <asm/ldt.h>
#include <dlfcn.h>
#include <pthread.h>
#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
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

/* ---- thread storage named by an LDT entry of the thread's own ---- */

/* Entries from the top of the LDT down; Wine allocates its own (the TEB of each thread)
 * from the bottom up (LDT_ENTRIES, 8192, from asm/ldt.h). An entry is not given back when
 * its thread ends. */

static int next_ldt_entry = LDT_ENTRIES - 1;

/* The GDT entry glibc's threads name (6 under Linux), as the main thread found it. */
static unsigned short gdt_storage_selector;

static uintptr_t storage_base(void)
{
    uintptr_t base; /* glibc's i386 thread control block starts with its own address */
    __asm__ volatile("movl %%gs:0,%0" : "=r"(base));
    return base;
}

static unsigned short current_gs(void)
{
    unsigned short selector;
    __asm__ volatile("movw %%gs,%0" : "=r"(selector));
    return selector;
}

static void set_gs(unsigned short selector)
{
    __asm__ volatile("movw %0,%%gs" : : "r"(selector));
}

static struct user_desc storage_desc(unsigned entry, uintptr_t base)
{
    struct user_desc desc = {
        .entry_number = entry,
        .base_addr = (unsigned)base,
        .limit = 0xfffff,
        .seg_32bit = 1,
        .contents = 0,
        .read_exec_only = 0,
        .limit_in_pages = 1,
        .seg_not_present = 0,
        .useable = 1,
    };
    return desc;
}

static void own_storage_selector(void)
{
    uintptr_t base = storage_base();
    int entry = __sync_fetch_and_sub(&next_ldt_entry, 1);
    if (entry < LDT_ENTRIES / 2)
        return;
    struct user_desc desc = storage_desc((unsigned)entry, base);
    if (syscall(SYS_modify_ldt, 0x11, &desc, sizeof desc) != 0)
        return;
    set_gs((unsigned short)(entry << 3 | 4 | 3)); /* LDT, ring 3 */
}

typedef long (*syscall_fn)(long, ...);

long syscall(long number, ...)
{
    static syscall_fn real;
    if (!real)
        real = (syscall_fn)dlsym(RTLD_NEXT, "syscall");
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (int i = 0; i < 6; i++)
        a[i] = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_set_thread_area && a[0] &&
        ((struct user_desc *)a[0])->entry_number == (unsigned)-1) {
        errno = ESRCH; /* as Linux answers when every thread-storage entry is taken */
        return -1;
    }
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

struct thread_start {
    void *(*routine)(void *);
    void *arg;
};

static void *start_with_own_storage(void *p)
{
    struct thread_start start = *(struct thread_start *)p;
    free(p);
    own_storage_selector();
    return start.routine(start.arg);
}

typedef int (*pthread_create_fn)(pthread_t *, const pthread_attr_t *, void *(*)(void *),
                                 void *);

int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*routine)(void *),
                   void *arg)
{
    static pthread_create_fn real;
    if (!real)
        real = (pthread_create_fn)dlsym(RTLD_NEXT, "pthread_create");
    struct thread_start *start = malloc(sizeof *start);
    if (!start)
        return real(thread, attr, routine, arg);
    start->routine = routine;
    start->arg = arg;
    /* qemu gives the new thread the creator's %gs selector, loaded after it wrote the new
     * thread's storage into the GDT entry: the creator names that entry while it creates
     * the thread (the entry holding the creator's own storage until then), and its own LDT
     * entry again afterwards. */
    unsigned short own = current_gs();
    if ((own & 4) && gdt_storage_selector) {
        struct user_desc desc = storage_desc(gdt_storage_selector >> 3, storage_base());
        if (syscall(SYS_set_thread_area, &desc) == 0)
            set_gs(gdt_storage_selector);
    }
    int result = real(thread, attr, start_with_own_storage, start);
    if (current_gs() != own)
        set_gs(own);
    if (result != 0)
        free(start);
    return result;
}

__attribute__((constructor)) static void reserve_areas(void)
{
    if (!(current_gs() & 4))
        gdt_storage_selector = current_gs();
    own_storage_selector(); /* the main thread's, before any other thread starts */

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
