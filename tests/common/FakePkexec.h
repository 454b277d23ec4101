#pragma once

// pkexec as the desktop has it, with its own words and exit codes: it refuses a parent that has
// gone ("dead parents"), as it does a started-and-forgotten one; PKEXEC_ANSWER picks how the
// password dialog goes: dismissed (126), refused (127), or "noauthority", where polkit cannot be
// reached and nobody is asked (127 as well, told apart only by what it writes). Otherwise it runs
// the program as the administrator (here: as the user) in the minimal environment pkexec gives
// it: the safe PATH, root's HOME, USER and LOGNAME, PKEXEC_UID, and of the caller's own variables
// only the terminal's and the language's; anything else, LUNETRA_ROOT too, is gone.
inline const char kFakePkexec[] =
    "#!/bin/sh\n"
    "if [ \"$PPID\" = 1 ]; then echo 'Refusing to render service to dead parents.' >&2; exit 127; fi\n"
    "case \"$PKEXEC_ANSWER\" in\n"
    "dismissed) echo 'Error executing command as another user: Request dismissed' >&2; exit 126 ;;\n"
    "refused) echo 'Error executing command as another user: Not authorized' >&2\n"
    "  echo 'This incident has been reported.' >&2; exit 127 ;;\n"
    "noauthority) echo 'Error getting authority: Error initializing authority: Could not connect: No such file or "
    "directory' >&2; exit 127 ;;\n"
    "esac\n"
    "exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root USER=root LOGNAME=root SHELL=/bin/sh "
    "PKEXEC_UID=\"$(id -ru)\" ${TERM:+TERM=\"$TERM\"} ${LANG:+LANG=\"$LANG\"} ${LANGUAGE:+LANGUAGE=\"$LANGUAGE\"} "
    "\"$@\"\n";
