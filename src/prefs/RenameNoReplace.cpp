/*
 * Chooses at compile time between one kernel rename call and plain failure.
 */
#include "prefs/RenameNoReplace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace wp {

int RenameNoReplace(const char* from, const char* to) {
#if defined(RENAME_NOREPLACE)
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
    (void)from;
    (void)to;
    // No system call runs here to set errno.
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace wp
