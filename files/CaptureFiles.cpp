/*
 * Tries one number after another until each extension's file can be created at it, so the files of
 * one capture share a number. When a name exists, Undo removes what was made at that number and
 * the search goes on; another error ends it.
 */
#include "files/CaptureFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "machine/FileIo.h"

namespace {

// Enough numbers for any user; past them the directory is taken as full.
constexpr int MaxNumber = 999999;

// Relies on paths[i] being the file behind fds[i]; both are left empty for the next number.
void Undo(std::vector<std::string>& paths, std::vector<int>& fds) {
  for (size_t i = 0; i < fds.size(); ++i) {
    ::close(fds[i]);
    ::unlink(paths[i].c_str());
  }
  paths.clear();
  fds.clear();
}

}  // namespace

std::string CreateNumberedFiles(const std::string& dir, const std::string& stem,
                                const std::vector<std::string>& exts, std::vector<std::string>& paths,
                                std::vector<int>& fds) {
  paths.clear();
  fds.clear();
  for (int number = 1; number <= MaxNumber; ++number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", number);
    bool taken = false;
    for (const std::string& ext : exts) {
      const std::string path = dir + stem + digits + ext;
      // O_EXCL: a file that appeared since the look is never replaced.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | UserFileFlags, 0666);
      if (fd < 0) {
        // Copied before Undo, whose close and unlink may change errno.
        const int err = errno;
        Undo(paths, fds);
        if (err != EEXIST) return FileErrorText(err);
        taken = true;
        break;
      }
      paths.push_back(path);
      fds.push_back(fd);
    }
    if (!taken) return "";
  }
  return FileErrorText(ENOSPC);
}
