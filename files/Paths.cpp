#include "files/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#ifndef KAVOR_ROMS_FROM_BIN
#define KAVOR_ROMS_FROM_BIN "../share/kavor/roms"
#endif

const char* const InstalledRomsFromBin = KAVOR_ROMS_FROM_BIN "/";

namespace {

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// An environment variable that names an absolute path, or "".
std::string AbsoluteFromEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? value : "";
}

// The user's home folder, ending with '/', or "" when none is known.
std::string HomeDir() {
  std::string home = AbsoluteFromEnv("HOME");
  if (home.empty()) {
    std::vector<char> buf(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
      home = found->pw_dir;
  }
  return home.empty() ? "" : WithSlash(home);
}

// Creates dir and the folders above it that are missing, each with mode
// 0700, as a per-user configuration folder wants. Failures are left to the
// file operation that follows, which reports them.
void MakeDirs(const std::string& dir) {
  for (size_t i = 1; i < dir.size(); ++i)
    if (dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0700);
}

}  // namespace

TRomFolder FindRomFolder(const std::string& exeDir) {
  const std::string own = WithSlash(exeDir);
  struct stat st{};
  for (const char* name : TMachine::RomFiles)
    if (lstat((own + name).c_str(), &st) == 0) return {own, TMachine::raReadWrite};
  const std::string installed = own + InstalledRomsFromBin;
  if (stat(installed.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return {installed, TMachine::raReadOnly};
  return {own, TMachine::raReadWrite};
}

bool DirWritable(const std::string& dir) { return access(dir.c_str(), W_OK | X_OK) == 0; }

std::string SettingsDir(const std::string& exeDir) {
  const std::string own = WithSlash(exeDir);
  if (DirWritable(own)) return own;
  std::string config = AbsoluteFromEnv("XDG_CONFIG_HOME");
  if (config.empty()) {
    const std::string home = HomeDir();
    if (home.empty()) return own;
    config = home + ".config";
  }
  const std::string dir = WithSlash(config) + "kavor/";
  MakeDirs(dir);
  return dir;
}

std::string DialogStartDir(const std::string& exeDir) {
  const std::string own = WithSlash(exeDir);
  if (DirWritable(own)) return own;
  const std::string home = HomeDir();
  return home.empty() ? own : home;
}
