// Where the program finds its ROM images and keeps its settings, on small
// trees laid out as an installed program's: <prefix>/bin beside
// <prefix>/share/kavor/roms. Permission checks run as an unprivileged user
// (a child process that drops to "nobody" when the test runs as root), since
// root may write anywhere.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "files/Paths.h"
#include "files/Settings.h"
#include "tests/files/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;

// The answer of f, computed by a process that cannot write where only the
// test's owner may: this one, or a child dropped to "nobody" when running
// as root. The child's environment is this process's.
std::string Unprivileged(const std::function<std::string()>& f) {
  if (geteuid() != 0) return f();
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    std::string answer = "cannot drop privileges";
    if (setgroups(0, nullptr) == 0 && setgid(Nobody) == 0 && setuid(Nobody) == 0) answer = f();
    const ssize_t n = write(pipe_fds[1], answer.data(), answer.size());
    _exit(n == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  close(pipe_fds[1]);
  std::string answer;
  char buf[256];
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) answer.append(buf, n);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return answer;
}

// Sets or unsets an environment variable for one test.
class TEnvVar {
 public:
  TEnvVar(const char* name, std::optional<std::string> value) : Name(name) {
    if (const char* old = std::getenv(name)) Old = old;
    Set(value);
  }
  ~TEnvVar() { Set(Old); }
  TEnvVar(const TEnvVar&) = delete;
  TEnvVar& operator=(const TEnvVar&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) setenv(Name, value->c_str(), 1);
    else unsetenv(Name);
  }
  const char* Name;
  std::optional<std::string> Old;
};

void MakeImages(const std::string& dir) {
  for (const char* name : TMachine::RomFiles) WriteBytes(dir + name, std::vector<uint8_t>(2048, 0x5A));
}

class TErrorList : public TErrorReport {
 public:
  void ReportError(const std::string& message) override { Messages += message + "."; }
  std::string Messages;
};

// <tmp>/usr/bin/ and, when made, the installed images folder beside it. The
// temporary folder is opened to everyone so that "nobody" can reach it.
class PathsTest : public ::testing::Test {
 protected:
  PathsTest() {
    chmod(Tmp.Path().c_str(), 0755);
    fs::create_directories(Bin);
  }
  void MakeShared() { fs::create_directories(Shared); }

  TTempDir Tmp;
  const std::string Bin = Tmp.Path() + "usr/bin/";
  const std::string Shared = Bin + InstalledRomsFromBin;
};

TEST_F(PathsTest, RomImagesBesideTheProgramWinOverTheInstalledOnes) {
  struct Case {
    const char* What;
    std::vector<const char*> Beside;  // image files placed beside the program
    bool Shared;                      // the installed images folder exists
    bool FromShared;                  // expected: read-only, from that folder
  };
  const Case cases[] = {
      {"installed program", {}, true, true},
      {"own set beside it", {"CHRGEN.rom", "BAS01.rom", "BAS02.rom", "BAS03.rom", "BAS04.rom",
                             "EXMD.rom", "Velmon.rom"}, true, false},
      // One image is enough to take the folder as the user's: the loader then
      // names what is missing instead of mixing two sets.
      {"one image beside it", {"Velmon.rom"}, true, false},
      {"build folder without firmware", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TTempDir tmp;
    const std::string bin = tmp.Path() + "usr/bin/";
    fs::create_directories(bin);
    if (c.Shared) fs::create_directories(bin + InstalledRomsFromBin);
    for (const char* name : c.Beside) WriteBytes(bin + name, std::vector<uint8_t>(2048));
    const TRomFolder found = FindRomFolder(bin);
    EXPECT_EQ(found.Dir, c.FromShared ? bin + InstalledRomsFromBin : bin);
    EXPECT_EQ(found.Access, c.FromShared ? TMachine::raReadOnly : TMachine::raReadWrite);
  }
}

TEST_F(PathsTest, InstalledImagesAreOpenedReadOnlyAndImagesBesideTheProgramReadWrite) {
  // A system's images folder: files and folder belong to someone else, or
  // at least cannot be written.
  MakeShared();
  MakeImages(Shared);
  for (const char* name : TMachine::RomFiles) chmod((Shared + name).c_str(), 0444);
  chmod(Shared.c_str(), 0555);
  const auto load = [this] {
    TMachine m;
    TErrorList errors;
    const TRomFolder roms = FindRomFolder(Bin);
    m.LoadRoms(roms.Dir, errors, roms.Access);
    return errors.Messages + (m.Mem[0xFFFC] == 0x5A ? "loaded" : "not loaded");
  };
  EXPECT_EQ(Unprivileged(load), "loaded");

  // The same read-only images beside the program fail as they always have.
  MakeImages(Bin);
  for (const char* name : TMachine::RomFiles) chmod((Bin + name).c_str(), 0444);
  EXPECT_EQ(Unprivileged(load), "File access denied.not loaded");
}

TEST_F(PathsTest, SettingsStayBesideAWritableProgramElseGoToTheConfigFolder) {
  const std::string home = Tmp.Path() + "home/";
  fs::create_directories(home);
  chmod(home.c_str(), 0777);
  struct Case {
    const char* What;
    bool BinWritable;
    std::optional<std::string> Xdg;  // XDG_CONFIG_HOME, unset when empty
    std::string Expected;
  };
  const Case cases[] = {
      {"program folder the user owns", true, home + "cfg", Bin},
      {"XDG_CONFIG_HOME", false, home + "cfg", home + "cfg/kavor/"},
      {"XDG_CONFIG_HOME with a final slash", false, home + "cfg2/", home + "cfg2/kavor/"},
      {"XDG_CONFIG_HOME unset", false, std::nullopt, home + ".config/kavor/"},
      {"XDG_CONFIG_HOME empty", false, "", home + ".config/kavor/"},
      {"XDG_CONFIG_HOME relative, so ignored", false, "cfg", home + ".config/kavor/"},
  };
  TEnvVar home_var("HOME", home);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove_all(home + ".config");
    chmod(Bin.c_str(), c.BinWritable ? 0777 : 0555);
    TEnvVar xdg("XDG_CONFIG_HOME", c.Xdg);
    const std::string dir = Unprivileged([this] { return SettingsDir(Bin); });
    EXPECT_EQ(dir, c.Expected);
    // The per-user folder exists afterwards, private to its user.
    struct stat st{};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    if (!c.BinWritable) {
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
  }
}

TEST_F(PathsTest, AnUnwritableProgramFolderGetsItsSettingsFileInTheConfigFolder) {
  const std::string home = Tmp.Path() + "home/";
  fs::create_directories(home);
  chmod(home.c_str(), 0777);
  chmod(Bin.c_str(), 0555);
  TEnvVar home_var("HOME", home);
  TEnvVar xdg("XDG_CONFIG_HOME", std::nullopt);
  // Start-up's read of the settings creates the default file, which must
  // land in the configuration folder and be read back from there.
  const std::string result = Unprivileged([this] {
    TSettings s;
    const std::string error = LoadSettingsFile(SettingsDir(Bin) + SettingsFileName, s);
    const std::string save_error = SaveSettingsFile(SettingsDir(Bin) + SettingsFileName, 1, 5, 6, 0);
    return error + "|" + save_error;
  });
  EXPECT_EQ(result, "|");
  EXPECT_FALSE(FileExists(Bin + SettingsFileName));
  const std::string file = home + ".config/kavor/" + SettingsFileName;
  ASSERT_TRUE(FileExists(file));
  TSettings s;
  EXPECT_EQ(LoadSettingsFile(file, s), "");
  EXPECT_EQ(s.DoubleSize, 1);
  EXPECT_EQ(s.SavedLeft, 5);
  EXPECT_EQ(s.SavedTop, 6);
  EXPECT_EQ(s.Throttle, 0);
}

TEST_F(PathsTest, SnapshotDialogsStartBesideAWritableProgramElseInTheHomeFolder) {
  const std::string home = Tmp.Path() + "home";
  fs::create_directories(home);
  TEnvVar home_var("HOME", home);
  chmod(Bin.c_str(), 0777);
  EXPECT_EQ(Unprivileged([this] { return DialogStartDir(Bin); }), Bin);
  chmod(Bin.c_str(), 0555);
  EXPECT_EQ(Unprivileged([this] { return DialogStartDir(Bin); }), home + "/");
}

}  // namespace
