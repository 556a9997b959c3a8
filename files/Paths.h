// Where the program's files live. A copy that runs from a folder the user
// owns keeps everything beside its executable: the ROM images, the settings
// file and the snapshot dialogs' starting folder. An installed copy reads the
// ROM images from <prefix>/share/kavor/roms, found from the executable's own
// place, keeps its settings in the user's configuration folder and starts
// the dialogs in the home folder.
//
// Every directory here ends with '/'. The default exeDir is the running
// executable's directory; tests pass a folder of their own.
#pragma once

#include <string>

#include "machine/FileIo.h"
#include "machine/Machine.h"

// A folder of ROM images and how LoadRoms is to open them.
struct TRomFolder {
  std::string Dir;
  TMachine::TRomAccess Access = TMachine::raReadWrite;
};

// The installed images folder as seen from the programs' folder, set by the
// build from its install layout ("../share/kavor/roms/").
extern const char* const InstalledRomsFromBin;

// exeDir itself, opened for reading and writing, when any of the seven
// images is there; otherwise the installed images folder relative to
// exeDir, opened read-only, when that folder exists; otherwise exeDir again,
// so that the loader reports the first missing image.
TRomFolder FindRomFolder(const std::string& exeDir = ExecutableDir());

// True when new files can be created in dir.
bool DirWritable(const std::string& dir);

// The folder of the settings file: exeDir when it can be written, otherwise
// $XDG_CONFIG_HOME/kavor/ ($HOME/.config/kavor/ when that variable is unset,
// empty or not an absolute path), created with mode 0700 when missing. With
// no home folder known, exeDir, where creating the file then fails.
std::string SettingsDir(const std::string& exeDir = ExecutableDir());

// Where the snapshot dialogs start: exeDir when it can be written, otherwise
// the home folder ($HOME, else the user's entry in the password database).
std::string DialogStartDir(const std::string& exeDir = ExecutableDir());
