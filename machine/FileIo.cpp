#include "machine/FileIo.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

std::string FileErrorText(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return "File not found";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:  // a directory where a file was expected cannot be opened as one
    case ETXTBSY:
      return "File access denied";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return "Invalid filename";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Disk full";
    default:
      return "I/O error " + std::to_string(err);
  }
}

TFileHandle::~TFileHandle() {
  if (Fd >= 0) ::close(Fd);
}

int TFileHandle::Close() {
  const int fd = Fd;
  Fd = -1;
  return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

int WriteAll(int fd, const uint8_t* buf, size_t count, size_t* written) {
  size_t done = 0;
  int err = 0;
  while (done < count) {
    ssize_t n = ::write(fd, buf + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) {
      err = ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (written) *written = done;
  return err;
}

int ReadAll(int fd, uint8_t* buf, size_t count, size_t& got) {
  got = 0;
  while (got < count) {
    ssize_t n = ::read(fd, buf + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return 0;
}

std::string ExecutableDir() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  std::string s(path, static_cast<size_t>(n));
  return s.substr(0, s.rfind('/') + 1);
}
