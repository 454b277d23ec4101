/* A stand-in for the vendors' programs that the modem device starts (the device tool that switches
 * a modem's storage interface off or starts the firmware flasher, the data-card set-up). It does
 * nothing to any device: it writes one line, its own file name and its arguments separated by
 * blanks, to standard output and appends it to VendorTools.log in the log folder of the run-time
 * root, so tests can see what was started with what. */
#include "lunetra_paths.h"

#include <stdio.h>
#include <string.h>

static const char *base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int main(int argc, char **argv)
{
    char folder[4096];
    char file[4096];
    FILE *log = NULL;
    int i;

    if (lunetra_folder_path(LUNETRA_LOG, folder, sizeof folder) > 0 && lunetra_make_dirs(folder, 0755) == 0
        && lunetra_folder_file(LUNETRA_LOG, "VendorTools.log", file, sizeof file) > 0)
        log = fopen(file, "a");
    for (i = 0; i < argc; ++i) {
        const char *text = i == 0 ? base_name(argv[0]) : argv[i];
        printf("%s%s", i ? " " : "", text);
        if (log)
            fprintf(log, "%s%s", i ? " " : "", text);
    }
    printf("\n");
    if (log) {
        fprintf(log, "\n");
        fclose(log);
    }
    return 0;
}
