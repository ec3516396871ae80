#pragma once
// Saving a file so that a reader, a crash or a kill at any moment finds either the old file or the
// new one, whole: the configuration file, the filter lists, the history and their backups.

#include <string>
#include <string_view>

namespace mobrelle {

// Writes `content` to a temporary beside `path` (mode 0600), flushes it to the disk and renames it
// over `path`. The temporary is locked (flock) from its creation until the rename, and its name
// ends in ".mobrelle-tmp-" and six letters or digits, so that a later start can tell the one a
// killed save left from one that is still being written. False when the file could not be
// written: `path` is then as it was and no temporary is left.
bool WriteFileAtomically(const std::string& path, std::string_view content);

// Whether `fileName` (without its folder) is a temporary of WriteFileAtomically.
bool IsSaveTemporary(std::string_view fileName);

// Removes the temporaries that saves cut short by a kill or a crash left in `folder`: every one
// whose lock nobody holds. The temporary of a save still running in another process stays.
// Returns how many were removed.
int RemoveAbandonedTemporaries(const std::string& folder);

}  // namespace mobrelle
