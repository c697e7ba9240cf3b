/* A stand-in for libdvdcss.so.2, built by the tests and put in the loader's path
 * (LD_LIBRARY_PATH) of the program under test. libdvdread loads "libdvdcss.so.2" at run time
 * when it opens a disc and then reads every file of the disc through it (dvdcss_open on the
 * image or on each VOB and IFO file of a folder, dvdcss_seek to a 2048-byte block, dvdcss_read
 * of a number of blocks); it refuses a library that has dvdcss_crack, and needs dvdcss_open,
 * dvdcss_close, dvdcss_seek and dvdcss_read (dvdcss_open_stream only for its stream input).
 *
 * What it does, set through the environment of the process (read at each dvdcss_open):
 *   ZDR_FAKE_CSS_BAD   unreadable block ranges, "NAME:FIRST-LAST" or "NAME:FIRST-" (to the end
 *                      of the file), separated by commas; NAME is the end of the opened path
 *                      ("VTS_01_1.VOB", "disc.iso"), blocks count from the file's start. A read
 *                      that touches such a block fails as a drive's read of a scratch does.
 *   ZDR_FAKE_CSS_LOG   a file to which every read call appends one line:
 *                      "read NAME FIRST COUNT RESULT".
 * Everything else passes through. Like libdvdcss, a read asked to decrypt clears the PES
 * scrambling bits of each block that has them (the test discs are not really encrypted), so a
 * disc with scrambled sectors reads when this library is present.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define BLOCK 2048
#define MAX_RANGES 16
#define READ_DECRYPT 1

struct Range {
    long long first;
    long long last; /* -1: to the end */
};

struct dvdcss_s {
    int fd;
    long long position; /* in blocks */
    char name[256];
    struct Range ranges[MAX_RANGES];
    int rangeCount;
};

typedef struct dvdcss_s* dvdcss_t;

static const char* BaseName(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

/* The ranges of ZDR_FAKE_CSS_BAD that name this file. */
static void ReadRanges(dvdcss_t dvd, const char* path)
{
    const char* spec = getenv("ZDR_FAKE_CSS_BAD");
    if (!spec)
        return;
    const size_t pathLength = strlen(path);
    while (*spec && dvd->rangeCount < MAX_RANGES) {
        const char* end = strchr(spec, ',');
        const size_t length = end ? (size_t)(end - spec) : strlen(spec);
        char item[512];
        if (length < sizeof item) {
            memcpy(item, spec, length);
            item[length] = '\0';
            char* colon = strrchr(item, ':');
            if (colon) {
                *colon = '\0';
                const size_t nameLength = strlen(item);
                if (nameLength <= pathLength && strcmp(path + pathLength - nameLength, item) == 0) {
                    struct Range r;
                    char* dash = NULL;
                    r.first = strtoll(colon + 1, &dash, 10);
                    r.last = -1;
                    if (dash && *dash == '-' && dash[1])
                        r.last = strtoll(dash + 1, NULL, 10);
                    dvd->ranges[dvd->rangeCount++] = r;
                }
            }
        }
        if (!end)
            break;
        spec = end + 1;
    }
}

static int Touches(dvdcss_t dvd, long long first, int count)
{
    for (int i = 0; i < dvd->rangeCount; ++i) {
        const struct Range* r = &dvd->ranges[i];
        if (first + count > r->first && (r->last < 0 || first <= r->last))
            return 1;
    }
    return 0;
}

static void Log(dvdcss_t dvd, long long first, int count, int result)
{
    const char* file = getenv("ZDR_FAKE_CSS_LOG");
    if (!file || !*file)
        return;
    char line[400];
    const int n = snprintf(line, sizeof line, "read %s %lld %d %d\n", dvd->name, first, count, result);
    const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (n > 0 && write(fd, line, (size_t)n) < 0) {
        /* Nothing to do: the count is then short, and the test says so. */
    }
    close(fd);
}

__attribute__((visibility("default"))) dvdcss_t dvdcss_open(const char* target)
{
    if (!target)
        return NULL;
    const int fd = open(target, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return NULL;
    dvdcss_t dvd = calloc(1, sizeof *dvd);
    if (!dvd) {
        close(fd);
        return NULL;
    }
    dvd->fd = fd;
    snprintf(dvd->name, sizeof dvd->name, "%s", BaseName(target));
    ReadRanges(dvd, target);
    return dvd;
}

__attribute__((visibility("default"))) dvdcss_t dvdcss_open_stream(void* stream, void* callbacks)
{
    (void)stream;
    (void)callbacks;
    return NULL;
}

__attribute__((visibility("default"))) int dvdcss_close(dvdcss_t dvd)
{
    if (!dvd)
        return -1;
    close(dvd->fd);
    free(dvd);
    return 0;
}

__attribute__((visibility("default"))) int dvdcss_seek(dvdcss_t dvd, int blocks, int flags)
{
    (void)flags; /* the title-key and MPEG flags need no keys here */
    if (!dvd || blocks < 0)
        return -1;
    dvd->position = blocks;
    return blocks;
}

__attribute__((visibility("default"))) int dvdcss_read(dvdcss_t dvd, void* buffer, int blocks, int flags)
{
    if (!dvd || !buffer || blocks < 0)
        return -1;
    const long long first = dvd->position;
    int result;
    if (Touches(dvd, first, blocks)) {
        result = -1;
    } else {
        const ssize_t got = pread(dvd->fd, buffer, (size_t)blocks * BLOCK, (off_t)(first * BLOCK));
        result = got < 0 ? -1 : (int)(got / BLOCK);
        if (result > 0)
            dvd->position += result;
        if (result > 0 && (flags & READ_DECRYPT)) {
            /* libdvdcss looks at the PES header right after a 14-byte pack header. */
            unsigned char* p = buffer;
            for (int i = 0; i < result; ++i, p += BLOCK) {
                if (p[0x14] & 0x30)
                    p[0x14] &= 0x8F;
            }
        }
    }
    Log(dvd, first, blocks, result);
    return result;
}
