/* Stands in for the programs DeviceTool starts or ends (the product's programs, the firmware
 * flasher, Samsung's firmware tool). It tells what it was started with, as "<name> <arguments>"
 * on standard output and appended to <LUNETRA_ROOT>/fake-programs.log; with the argument --block
 * it then waits until its standard input closes, and --exit=N makes N its exit code. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv)
{
    const char *slash = strrchr(argv[0], '/');
    char line[4096];
    size_t used = (size_t)snprintf(line, sizeof line, "%s", slash ? slash + 1 : argv[0]);
    int block = 0, code = 0;
    for (int i = 1; i < argc && used < sizeof line; ++i) {
        used += (size_t)snprintf(line + used, sizeof line - used, " %s", argv[i]);
        if (strcmp(argv[i], "--block") == 0)
            block = 1;
        else if (strncmp(argv[i], "--exit=", 7) == 0)
            code = atoi(argv[i] + 7);
    }
    const char *root = getenv("LUNETRA_ROOT");
    char path[4096];
    if (root && snprintf(path, sizeof path, "%s/fake-programs.log", root) < (int)sizeof path) {
        FILE *log = fopen(path, "a");
        if (log) {
            fprintf(log, "%s\n", line);
            fclose(log);
        }
    }
    printf("%s\n", line);
    fflush(stdout);
    while (block && getchar() != EOF) { }
    return code;
}
