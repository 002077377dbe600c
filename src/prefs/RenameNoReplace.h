// Renames a file unless the new name is taken, as one step where the system can: Linux's
// renameat2 with RENAME_NOREPLACE. Elsewhere (a browser's file system) it fails with ENOSYS,
// which callers answer as they do for a file system without it.
#pragma once

namespace wp {

// 0 on success; -1 with errno set otherwise (EEXIST when to exists).
int RenameNoReplace(const char* from, const char* to);

} // namespace wp
