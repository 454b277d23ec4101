/* A stand-in for a modem vendor's console flashing tool. It flashes nothing: it plays a scenario
 * file, one command a line, so tests can make it print the "TAG:value" lines a flashing run prints,
 * and misbehave the ways a real tool may:
 *   out TEXT       TEXT and a line end on standard output
 *   partial TEXT   TEXT without a line end
 *   err TEXT       TEXT and a line end on standard error
 *   sleep MS       a real pause of MS milliseconds
 *   record FILE    its working folder and arguments, one a line, into FILE
 *   wait           silence until its standard input ends (it never does for the flasher)
 *   spawn FILE     starts a helper that writes its process id into FILE and then waits for ever
 *   crash          dies by a signal
 *   exit CODE      ends at once with CODE
 * The scenario is the file named by the first argument "--scenario=FILE", else "scenario.txt" in
 * the working folder. Without a scenario it exits with 9. */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void pause_ms(long ms)
{
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    while (nanosleep(&t, &t) != 0) { }
}

static void record(const char *file, int argc, char **argv)
{
    FILE *f = fopen(file, "w");
    char folder[4096];
    if (!f)
        return;
    fprintf(f, "%s\n", getcwd(folder, sizeof folder) ? folder : "");
    for (int i = 1; i < argc; ++i)
        fprintf(f, "%s\n", argv[i]);
    fclose(f);
}

int main(int argc, char **argv)
{
    const char *path = "scenario.txt";
    if (argc > 1 && strncmp(argv[1], "--scenario=", 11) == 0)
        path = argv[1] + 11;
    FILE *scenario = fopen(path, "r");
    if (!scenario)
        return 9;
    char line[4096];
    while (fgets(line, sizeof line, scenario)) {
        line[strcspn(line, "\r\n")] = '\0';
        char *text = strchr(line, ' ');
        if (text)
            *text++ = '\0';
        else
            text = line + strlen(line);
        if (strcmp(line, "out") == 0) {
            printf("%s\n", text);
            fflush(stdout);
        } else if (strcmp(line, "partial") == 0) {
            printf("%s", text);
            fflush(stdout);
        } else if (strcmp(line, "err") == 0) {
            fprintf(stderr, "%s\n", text);
        } else if (strcmp(line, "sleep") == 0) {
            pause_ms(atol(text));
        } else if (strcmp(line, "record") == 0) {
            record(text, argc, argv);
        } else if (strcmp(line, "wait") == 0) {
            char discard[256];
            while (fgets(discard, sizeof discard, stdin)) { }
        } else if (strcmp(line, "spawn") == 0) {
            fflush(stdout);
            pid_t child = fork();
            if (child == 0) {
                /* Whole or not at all: a reader never sees half a number. */
                char temp[4200];
                snprintf(temp, sizeof temp, "%s.tmp", text);
                FILE *f = fopen(temp, "w");
                if (f) {
                    fprintf(f, "%ld\n", (long)getpid());
                    fclose(f);
                    rename(temp, text);
                }
                for (;;)
                    pause();
            }
        } else if (strcmp(line, "crash") == 0) {
            fflush(stdout);
            raise(SIGKILL);
        } else if (strcmp(line, "exit") == 0) {
            fclose(scenario);
            return atoi(text);
        }
    }
    fclose(scenario);
    return 0;
}
