/*
 * Turns errno values into message texts and moves whole buffers between memory and descriptors,
 * retrying interrupted calls. Failures come back as error numbers, with 0 for success, so errno is
 * captured before a later call can overwrite it. Replacing a file builds on the same write loop:
 * the parts go to a temporary file that is renamed over the target, or straight into the path when
 * that route is not open.
 */
#include "machine/FileIo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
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

std::string SystemErrorText(int err) {
  std::string text = FileErrorText(err);
  // Position 0 makes rfind test the prefix only, so just the default case above is swapped for the
  // system's text.
  if (text.rfind("I/O error ", 0) == 0) text = std::strerror(err);
  return text;
}

TFileHandle::~TFileHandle() {
  if (Fd >= 0) ::close(Fd);
}

int TFileHandle::Close() {
  const int fd = Fd;
  // Cleared before closing so that the destructor cannot close the number again, by when it may
  // belong to another file. An interrupted close counts as done, since Linux has already released
  // the descriptor.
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
    // A short write moves the start: with 100 bytes asked and 60 taken, the next call offers the
    // 40 from offset 60.
    done += static_cast<size_t>(n);
  }
  if (written) *written = done;
  return err;
}

namespace {

int WriteParts(int fd, std::initializer_list<TFilePart> parts) {
  for (const TFilePart& part : parts)
    if (int err = WriteAll(fd, static_cast<const uint8_t*>(part.Data), part.Size)) return err;
  return 0;
}

// Creating or truncating path and writing into it: what a failure leaves
// behind is a partial file.
int WriteInPlace(const std::string& path, std::initializer_list<TFilePart> parts) {
  TFileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | UserFileFlags, 0666));
  if (file.Get() < 0) return errno;
  if (int err = WriteParts(file.Get(), parts)) return err;
  // A full disk on a network file system may only show when the file closes.
  return file.Close();
}

}  // namespace

int ReplaceFile(const std::string& path, std::initializer_list<TFilePart> parts) {
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // Renaming over a device or pipe would put a regular file in its place, so these are written
  // through.
  if (exists && !S_ISREG(st.st_mode)) return WriteInPlace(path, parts);
  std::string target = path;
  if (exists) {
    // Opened without O_TRUNC, this only tests write permission and leaves the content alone;
    // rename itself asks for rights on the directory, not the file.
    TFileHandle probe(::open(path.c_str(), O_WRONLY | UserFileFlags));
    if (probe.Get() < 0) return errno;
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  // "/a/b.rom" splits into "/a/" and "b.rom"; without a slash the directory stays empty, meaning
  // the current one.
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  static unsigned counter = 0;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, exists ? (st.st_mode & 0777) : 0666);
    // O_EXCL refuses a name already in use, and the next attempt gets a new counter value; any
    // other error would recur, so it ends the search.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return WriteInPlace(path, parts);
  TFileHandle file(fd);
  if (exists) {
    // Owner and permissions as before; a user who may not give the file
    // away keeps it as their own.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
    }
    // Comes after fchown, which can clear the set-id bits, and is not subject to the umask as
    // open's mode is.
    if (::fchmod(fd, st.st_mode & 07777) != 0) {
    }
  }
  int err = WriteParts(fd, parts);
  // Flushed before the rename, so the target's name never points to data still unwritten after a
  // crash.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (err == 0) err = file.Close();
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return err;
  }
  // The rename itself is on the disk once the directory is.
  const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return 0;
}

int ReadAll(int fd, uint8_t* buf, size_t count, size_t& got) {
  got = 0;
  while (got < count) {
    ssize_t n = ::read(fd, buf + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // End of file is no error here: the caller sees it as got below count.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return 0;
}

std::string ExecutableDir() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  // readlink adds no terminating zero, so the length must come from n.
  std::string s(path, static_cast<size_t>(n));
  return s.substr(0, s.rfind('/') + 1);
}
