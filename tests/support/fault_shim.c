/* A fault injector for the save path, loaded with LD_PRELOAD.  QM_FAULT
 * lists the calls to fail: NAME=ERRNO[@SKIP][*COUNT],... fails COUNT calls
 * (all, by default) of NAME with ERRNO after letting SKIP pass.  NAME is
 * write, pwrite, fsync, rename, fallocate, ftruncate, fclose (which closes
 * the stream all the same), or tmp / bak for the creation of a temporary or
 * a backup file (an O_EXCL open of a name ending so).  Writes
 * to the standard descriptors are never failed, so messages get out.
 * QM_FAULT_DELAY_US=N makes every write, pwrite and pwrite64 to another
 * descriptor wait N microseconds first, so that a save lasts long enough to
 * be interrupted at a chosen moment. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

enum { WRITE, PWRITE, FSYNC, RENAME, FALLOCATE, TMP, BAK, FTRUNCATE, FCLOSE, CALL_KINDS };
static int calls[CALL_KINDS];
static const char *const names[CALL_KINDS] = {"write", "pwrite", "fsync",     "rename", "fallocate",
                                              "tmp",   "bak",    "ftruncate", "fclose"};

static int should_fail(int which)
{
    const char *faults = getenv("QM_FAULT");
    if (faults == NULL)
        return 0;
    const char *name = names[which];
    size_t len = strlen(name);
    for (const char *p = faults; *p;) {
        const char *end = strchr(p, ',');
        if (end == NULL)
            end = p + strlen(p);
        if ((size_t)(end - p) > len && strncmp(p, name, len) == 0 && p[len] == '=') {
            char *q;
            long err = strtol(p + len + 1, &q, 10), skip = 0, count = -1;
            if (*q == '@')
                skip = strtol(q + 1, &q, 10);
            if (*q == '*')
                count = strtol(q + 1, &q, 10);
            int n = calls[which]++;
            if (n >= skip && (count < 0 || n < skip + count)) {
                errno = (int)err;
                return 1;
            }
            return 0;
        }
        p = *end ? end + 1 : end;
    }
    return 0;
}

/* Waits QM_FAULT_DELAY_US microseconds, the whole time even when a signal
 * handler runs in between. */
static void delay(int fd)
{
    const char *us = getenv("QM_FAULT_DELAY_US");
    if (fd <= 2 || us == NULL)
        return;
    long n = strtol(us, NULL, 10);
    if (n <= 0)
        return;
    struct timespec left = {n / 1000000, (n % 1000000) * 1000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR)
        ;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void *buf, size_t n)
{
    if (fd > 2 && should_fail(WRITE))
        return -1;
    delay(fd);
    return NEXT(write)(fd, buf, n);
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t at)
{
    if (fd > 2 && should_fail(PWRITE))
        return -1;
    delay(fd);
    return NEXT(pwrite)(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void *buf, size_t n, off64_t at)
{
    if (fd > 2 && should_fail(PWRITE))
        return -1;
    delay(fd);
    return NEXT(pwrite64)(fd, buf, n, at);
}

int fsync(int fd)
{
    if (should_fail(FSYNC))
        return -1;
    return NEXT(fsync)(fd);
}

int rename(const char *from, const char *to)
{
    if (should_fail(RENAME))
        return -1;
    return NEXT(rename)(from, to);
}

int fallocate(int fd, int mode, off_t at, off_t len)
{
    if (should_fail(FALLOCATE))
        return -1;
    return NEXT(fallocate)(fd, mode, at, len);
}

int fallocate64(int fd, int mode, off64_t at, off64_t len)
{
    if (should_fail(FALLOCATE))
        return -1;
    return NEXT(fallocate64)(fd, mode, at, len);
}

int ftruncate(int fd, off_t len)
{
    if (should_fail(FTRUNCATE))
        return -1;
    return NEXT(ftruncate)(fd, len);
}

int ftruncate64(int fd, off64_t len)
{
    if (should_fail(FTRUNCATE))
        return -1;
    return NEXT(ftruncate64)(fd, len);
}

int fclose(FILE *f)
{
    int r = NEXT(fclose)(f);
    if (r == 0 && should_fail(FCLOSE))
        return EOF;
    return r;
}

static int ends_with(const char *s, const char *tail)
{
    size_t a = strlen(s), b = strlen(tail);
    return a >= b && strcmp(s + a - b, tail) == 0;
}

static int creation_fails(const char *path, int flags)
{
    if (!(flags & O_CREAT) || !(flags & O_EXCL))
        return 0;
    if (ends_with(path, ".tmp"))
        return should_fail(TMP);
    if (ends_with(path, ".bak"))
        return should_fail(BAK);
    return 0;
}

// open and open64 take a mode only when they may create the file.
#define SHIM_OPEN(name)                        \
    int name(const char *path, int flags, ...) \
    {                                          \
        mode_t mode = 0;                       \
        if (flags & (O_CREAT | O_TMPFILE)) {   \
            va_list ap;                        \
            va_start(ap, flags);               \
            mode = va_arg(ap, mode_t);         \
            va_end(ap);                        \
        }                                      \
        if (creation_fails(path, flags))       \
            return -1;                         \
        return NEXT(name)(path, flags, mode);  \
    }

SHIM_OPEN(open)
SHIM_OPEN(open64)
