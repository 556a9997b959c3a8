// The settings file "KavorEmulator.ini": sections in square brackets, then
// key=value lines; section and key names match without regard to (ASCII)
// case; values are decimal integers. No window code here.
//
// How to drive it: LoadSettingsFile(path, s) at start-up creates the default
// file when none exists and reads the four settings; SaveSettingsFile at
// closing writes them back. A write replaces a key's value where it stands,
// adds a missing key at the end of its section and a missing section at the
// end of the file, and keeps every other byte of the file as it was.
//
// The text-level operations (IniReadValue, IniWriteValue, IniParseInteger)
// work on the file's contents in memory and are what the file operations use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* SettingsFileName = "KavorEmulator.ini";

// The file written when none exists: six lines, each ended by CR LF.
inline constexpr std::string_view DefaultSettingsText =
    "[ekran]\r\nx2=0\r\nxk=1\r\nyk=1\r\n[emulacija]\r\nuspori=1\r\n";

// A file larger than this is no settings file of ours: it is read as empty
// and never rewritten, and no rewrite makes a file larger than this.
inline constexpr size_t MaxSettingsFileSize = 1 << 20;

// The four settings, holding the defaults of a missing key.
struct TSettings {
  int32_t DoubleSize = 0;  // "x2" in "ekran"
  int32_t SavedLeft = 1;   // "xk" in "ekran"
  int32_t SavedTop = 0;    // "yk" in "ekran"
  int32_t Throttle = 1;    // "uspori" in "emulacija"
};

// The integer a value stands for, or nothing. Accepted: blanks (space, tab)
// before and after, an optional '+' or '-', one or more decimal digits, and a
// value within the signed 32-bit range; anything else (no digits, trailing
// junk such as "1x" or "1 ;", hexadecimal, a number beyond 32 bits) is no
// integer, and the caller's default applies.
std::optional<int32_t> IniParseInteger(std::string_view value);

// The value of key in the first section named section, blanks around it and
// one pair of enclosing quotes removed; nothing when there is no such key.
// Of duplicate keys (or sections) the first one counts.
std::optional<std::string> IniReadValue(std::string_view text, std::string_view section,
                                        std::string_view key);

// text with key set to value in section: the value of the key's first line is
// replaced in place, else the key is added after the section's last
// non-blank line, else the section is appended at the end. New lines end
// with CR LF.
std::string IniWriteValue(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value);

// Reads key in section of text as an integer; def when missing or no integer.
int32_t IniReadInteger(std::string_view text, std::string_view section, std::string_view key,
                       int32_t def);

// The four settings from the contents of a settings file.
TSettings ParseSettings(std::string_view text);

// Reads a whole settings file. Nothing when it is missing, unreadable, not a
// regular file or larger than MaxSettingsFileSize.
std::optional<std::string> ReadSettingsText(const std::string& path);

// Creates path with DefaultSettingsText when no file exists there. Returns ""
// or the error text ("File access denied", "Disk full", ...); a file left
// half written is removed.
std::string CreateDefaultSettings(const std::string& path);

// Ensures the file exists, then reads the settings from it; keys that are
// missing or unreadable take their defaults. Returns "" or the error text of
// creating the file, or UnreadableSettingsText for a file that exists but
// cannot be read whole; s then holds the defaults.
// With nameFile (an installed copy, whose file lies in the user's
// configuration folder, not beside the program), an error text that does not
// name the file starts with it: "<path>: File not found".
std::string LoadSettingsFile(const std::string& path, TSettings& s, bool nameFile = false);

// "Unable to read <path>": the start-up's report of a settings file that is
// there but cannot be read (no permission, not a regular file, too large).
std::string UnreadableSettingsText(const std::string& path);

// Writes "x2", "xk", "yk" and "uspori" into path, creating it when missing,
// as one step: a failure leaves the old file whole. Returns "" or "Unable to
// write to <path>"; an existing file that cannot be read, and one the keys
// would make larger than MaxSettingsFileSize, is left alone.
std::string SaveSettingsFile(const std::string& path, int32_t doubleSize, int32_t left,
                             int32_t top, int32_t throttle);
