#include "app/core/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mobrelle {
namespace {

constexpr std::string_view kMarker = ".mobrelle-tmp-";
constexpr size_t kRandomPart = 6;  // what mkostemp puts in place of "XXXXXX"

bool IsLetterOrDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the name `path` still leads to the open file `fd`.
bool StillNamed(int fd, const std::string& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(held, named);
}

bool WriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Creates the temporary for `path`, locked, and gives its name; -1 when it cannot be created.
int CreateLockedTemporary(const std::string& path, std::string& name) {
  // A start that cleans the folder may take the lock in the instant between the creation and our
  // lock, and remove the file; another name is then taken. A few tries are plenty.
  for (int attempt = 0; attempt < 8; ++attempt) {
    name = path;
    name += kMarker;
    name.append(kRandomPart, 'X');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) break;
    int locked;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    // A file system without locks leaves the temporary unlocked: a start then never removes it.
    if (locked != 0 && errno != EWOULDBLOCK) return fd;
    if (locked == 0 && StillNamed(fd, name)) return fd;
    ::close(fd);  // the start that holds it removes it
  }
  name.clear();
  return -1;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view content) {
  std::string tmp;
  const int fd = CreateLockedTemporary(path, tmp);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
  // Renamed while still locked: a start never sees it unlocked before it has its final name.
  ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  ::close(fd);  // the data is on the disk already; closing releases the lock
  return ok;
}

bool IsSaveTemporary(std::string_view fileName) {
  if (fileName.size() <= kMarker.size() + kRandomPart) return false;  // a name must come before it
  const size_t marker = fileName.size() - kRandomPart - kMarker.size();
  if (fileName.substr(marker, kMarker.size()) != kMarker) return false;
  for (const char c : fileName.substr(fileName.size() - kRandomPart))
    if (!IsLetterOrDigit(c)) return false;
  return true;
}

int RemoveAbandonedTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsSaveTemporary(entry->d_name)) continue;
    const std::string path = folder + "/" + entry->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // Got the lock without waiting: nobody is writing it. Still under that name: it was not
    // renamed into place meanwhile.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && StillNamed(fd, path) &&
        ::unlink(path.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

}  // namespace mobrelle
