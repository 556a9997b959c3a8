#include "files/Settings.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "machine/FileIo.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names match without regard to the case of the letters A-Z; other bytes
// (the code page's own letters among them) must be equal.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

enum TLineKind { lkOther, lkSection, lkKey };

// One line of the file, as offsets into its text. ContentEnd stops before the
// line's LF and a CR in front of it; End is past the LF (or the text's end).
struct TIniLine {
  size_t Begin = 0, ContentEnd = 0, End = 0;
  TLineKind Kind = lkOther;
  std::string_view Name;  // the section's or the key's name, blanks removed
  size_t ValueBegin = 0;  // a key's value: from its first non-blank byte
  bool Blank = true;      // nothing but blanks
};

std::vector<TIniLine> SplitLines(std::string_view text) {
  std::vector<TIniLine> lines;
  size_t pos = 0;
  // A byte-order mark written by a text editor is no part of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  while (pos < text.size()) {
    TIniLine line;
    line.Begin = pos;
    size_t lf = text.find('\n', pos);
    line.End = lf == std::string_view::npos ? text.size() : lf + 1;
    line.ContentEnd = lf == std::string_view::npos ? text.size() : lf;
    if (line.ContentEnd > line.Begin && text[line.ContentEnd - 1] == '\r') --line.ContentEnd;
    std::string_view content = text.substr(line.Begin, line.ContentEnd - line.Begin);
    std::string_view trimmed = TrimBlanks(content);
    line.Blank = trimmed.empty();
    if (!trimmed.empty() && trimmed.front() == '[') {
      line.Kind = lkSection;
      std::string_view name = trimmed.substr(1);
      name = name.substr(0, name.find(']'));
      line.Name = TrimBlanks(name);
    } else if (size_t eq = content.find('='); eq != std::string_view::npos) {
      line.Kind = lkKey;
      line.Name = TrimBlanks(content.substr(0, eq));
      size_t v = eq + 1;
      while (v < content.size() && IsBlank(content[v])) ++v;
      line.ValueBegin = line.Begin + v;
    }
    lines.push_back(line);
    pos = line.End;
  }
  return lines;
}

// Where a section's lines are: its header and the lines up to the next header.
struct TSectionSpan {
  size_t Header = 0, First = 0, Last = 0;  // Last is one past the final line
  bool Found = false;
};

TSectionSpan FindSection(const std::vector<TIniLine>& lines, std::string_view section) {
  TSectionSpan span;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].Kind != lkSection || !SameName(lines[i].Name, section)) continue;
    span.Found = true;
    span.Header = i;
    span.First = i + 1;
    span.Last = span.First;
    while (span.Last < lines.size() && lines[span.Last].Kind != lkSection) ++span.Last;
    break;
  }
  return span;
}

// The first line of key within the section, or lines.size().
size_t FindKey(const std::vector<TIniLine>& lines, const TSectionSpan& span, std::string_view key) {
  for (size_t i = span.First; i < span.Last; ++i)
    if (lines[i].Kind == lkKey && SameName(lines[i].Name, key)) return i;
  return lines.size();
}

// Reads the rest of a regular file of at most MaxSettingsFileSize bytes from
// its start; nothing on any error or for anything larger.
std::optional<std::string> ReadWhole(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > MaxSettingsFileSize)
    return std::nullopt;
  std::string text;
  char buf[4096];
  off_t offset = 0;
  for (;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    offset += n;
    // The file grew while being read.
    if (text.size() > MaxSettingsFileSize) return std::nullopt;
  }
  return text;
}

}  // namespace

std::optional<int32_t> IniParseInteger(std::string_view value) {
  value = TrimBlanks(value);
  bool negative = false;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  if (value.empty()) return std::nullopt;
  int64_t magnitude = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > int64_t{1} << 31) return std::nullopt;
  }
  int64_t result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(result);
}

std::optional<std::string> IniReadValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
  std::vector<TIniLine> lines = SplitLines(text);
  TSectionSpan span = FindSection(lines, section);
  if (!span.Found) return std::nullopt;
  size_t i = FindKey(lines, span, key);
  if (i == lines.size()) return std::nullopt;
  std::string_view value =
      TrimBlanks(text.substr(lines[i].ValueBegin, lines[i].ContentEnd - lines[i].ValueBegin));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

std::string IniWriteValue(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value) {
  std::vector<TIniLine> lines = SplitLines(text);
  TSectionSpan span = FindSection(lines, section);
  std::string out;
  out.reserve(text.size() + section.size() + key.size() + value.size() + 8);
  if (!span.Found) {
    out.append(text);
    if (!out.empty() && out.back() != '\n') out.append(out.back() == '\r' ? "\n" : "\r\n");
    out.append("[").append(section).append("]\r\n");
    out.append(key).append("=").append(value).append("\r\n");
    return out;
  }
  size_t i = FindKey(lines, span, key);
  if (i != lines.size()) {
    const TIniLine& line = lines[i];
    out.append(text.substr(0, line.ValueBegin));
    out.append(value);
    out.append(text.substr(line.ContentEnd));
    return out;
  }
  // After the section's last line that holds anything, so that the blank
  // lines before the next section stay where they are.
  size_t last = span.Header;
  for (size_t j = span.First; j < span.Last; ++j)
    if (!lines[j].Blank) last = j;
  const TIniLine& after = lines[last];
  out.append(text.substr(0, after.End));
  if (text[after.End - 1] != '\n') {  // a line that holds anything is never empty
    // The section's last line is the file's last and has no line feed.
    out.append(text[after.End - 1] == '\r' ? "\n" : "\r\n");
    out.append(key).append("=").append(value);
  } else {
    out.append(key).append("=").append(value).append("\r\n");
  }
  out.append(text.substr(after.End));
  return out;
}

int32_t IniReadInteger(std::string_view text, std::string_view section, std::string_view key,
                       int32_t def) {
  std::optional<std::string> value = IniReadValue(text, section, key);
  if (!value) return def;
  return IniParseInteger(*value).value_or(def);
}

TSettings ParseSettings(std::string_view text) {
  TSettings s;
  s.DoubleSize = IniReadInteger(text, "ekran", "x2", s.DoubleSize);
  s.SavedLeft = IniReadInteger(text, "ekran", "xk", s.SavedLeft);
  s.SavedTop = IniReadInteger(text, "ekran", "yk", s.SavedTop);
  s.Throttle = IniReadInteger(text, "emulacija", "uspori", s.Throttle);
  return s;
}

std::optional<std::string> ReadSettingsText(const std::string& path) {
  TFileHandle file(::open(path.c_str(), O_RDONLY | UserFileFlags));
  if (file.Get() < 0) return std::nullopt;
  return ReadWhole(file.Get());
}

std::string CreateDefaultSettings(const std::string& path) {
  // O_EXCL: a file that appears meanwhile is never truncated.
  TFileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | UserFileFlags, 0666));
  if (file.Get() < 0) return errno == EEXIST ? "" : FileErrorText(errno);
  int err = WriteAll(file.Get(), reinterpret_cast<const uint8_t*>(DefaultSettingsText.data()),
                     DefaultSettingsText.size());
  if (err == 0) err = file.Close();
  if (err != 0) {
    // Half a file would be read as settings at the next start.
    ::unlink(path.c_str());
    return FileErrorText(err);
  }
  return "";
}

std::string LoadSettingsFile(const std::string& path, TSettings& s, bool nameFile) {
  std::string error = CreateDefaultSettings(path);
  std::optional<std::string> text = ReadSettingsText(path);
  s = ParseSettings(text ? *text : std::string());
  // A file that is there but cannot be read whole (no permission, not a
  // regular file, larger than the limit) gives the defaults, and would be
  // refused at closing: said at once, so that the user knows why the
  // settings do not stick.
  struct stat st;
  if (!text && error.empty() && ::stat(path.c_str(), &st) == 0) error = UnreadableSettingsText(path);
  if (nameFile && !error.empty() && error.find(path) == std::string::npos) error = path + ": " + error;
  return error;
}

std::string UnreadableSettingsText(const std::string& path) { return "Unable to read " + path; }

std::string SaveSettingsFile(const std::string& path, int32_t doubleSize, int32_t left,
                             int32_t top, int32_t throttle) {
  const std::string failure = "Unable to write to " + path;
  std::string text;
  TFileHandle file(::open(path.c_str(), O_RDONLY | UserFileFlags));
  if (file.Get() >= 0) {
    // A file that cannot be read whole is not replaced by four keys.
    std::optional<std::string> old = ReadWhole(file.Get());
    if (!old) return failure;
    text = std::move(*old);
  } else if (errno != ENOENT) {
    return failure;
  }
  file.Close();
  text = IniWriteValue(text, "ekran", "x2", std::to_string(doubleSize));
  text = IniWriteValue(text, "ekran", "xk", std::to_string(left));
  text = IniWriteValue(text, "ekran", "yk", std::to_string(top));
  text = IniWriteValue(text, "emulacija", "uspori", std::to_string(throttle));
  // Nothing is written that the next start-up would refuse to read.
  if (text.size() > MaxSettingsFileSize) return failure;
  // Written beside the old file and renamed over it: a failure at any step
  // leaves the old settings whole.
  if (ReplaceFile(path, {{text.data(), text.size()}}) != 0) return failure;
  return "";
}
