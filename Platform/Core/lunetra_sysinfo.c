/*
 * Builds paths below the system root, chosen anew on each call, and reads the kernel release
 * through such a path, falling back on uname when the file cannot be opened.
 */
#define _GNU_SOURCE
#include "lunetra_sysinfo.h"

#include "lunetra_paths.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>

int lunetra_system_path(const char *relative, char *out, size_t n)
{
    char root[PATH_MAX], system[PATH_MAX];
    struct stat st;
    const char *base = "";
    /* Leading slashes are dropped, so "/sys/bus" and "sys/bus" give the same path; the format adds
       the one slash needed, also when base is empty. */
    while (*relative == '/')
        ++relative;
    if (lunetra_root(root, sizeof root) > 0 && snprintf(system, sizeof system, "%s/system", root) < (int)sizeof system
        && stat(system, &st) == 0 && S_ISDIR(st.st_mode))
        base = system;
    int length = snprintf(out, n, "%s/%s", base, relative);
    return length < 0 || (size_t)length >= n ? -1 : length;
}

void lunetra_kernel_version(int *major, int *minor, int *patch)
{
    char path[PATH_MAX], release[256] = "";
    int parts[3] = {0, 0, 0};
    FILE *file = lunetra_system_path("proc/sys/kernel/osrelease", path, sizeof path) > 0 ? fopen(path, "re") : NULL;
    if (file) {
        if (!fgets(release, sizeof release, file))
            release[0] = '\0';
        fclose(file);
    } else {
        struct utsname uts;
        if (uname(&uts) == 0)
            snprintf(release, sizeof release, "%s", uts.release);
    }
    const char *p = release;
    /* "6.8.0-45-generic" gives 6, 8 and 0, as the '-' ends the loop; numbers that are missing stay
       0. */
    for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; ++i) {
        char *end;
        long value = strtol(p, &end, 10);
        parts[i] = value > INT_MAX ? INT_MAX : (int)value;
        if (*end != '.')
            break;
        p = end + 1;
    }
    *major = parts[0];
    *minor = parts[1];
    *patch = parts[2];
}
