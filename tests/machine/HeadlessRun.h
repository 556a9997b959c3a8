// What the kavor-headless tests share: a scratch folder of ROM images and
// a run of the tool in a child process with its output sent to files.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace headless_test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the tool with args, its standard output sent to out and, where err
// is not empty, its standard error to err. Returns the exit status, or -1
// where the tool did not exit.
inline int RunHeadless(std::vector<std::string> args, const fs::path& out, const fs::path& err = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    std::string tool = KAVOR_HEADLESS;
    argv.push_back(tool.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!freopen(out.c_str(), "w", stdout)) _exit(126);
    if (!err.empty() && !freopen(err.c_str(), "w", stderr)) _exit(126);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A scratch folder below /tmp, named from prefix and removed at the end.
class TScratchDir {
 public:
  fs::path Dir;

  explicit TScratchDir(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    Dir = mkdtemp(tmpl.data());
  }
  ~TScratchDir() {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;

  void WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(Dir / name, std::ios::binary) << bytes;
  }
  std::string Path(const std::string& name) const { return (Dir / name).string(); }
  // The BASIC and extension images every run needs, all NOPs.
  void WriteFillerRoms() const {
    for (const char* name : {"BAS01.rom", "BAS02.rom", "BAS03.rom", "BAS04.rom", "EXMD.rom"})
      WriteFile(name, std::string(2048, '\xEA'));
  }
};

}  // namespace headless_test
