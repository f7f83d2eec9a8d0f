// The floor of a run: the work every KALDER run on a tree must do, written as one lean,
// straight-line program, so that a run's cost can be set against the least any program doing
// the same could take. Started in the directory of kalder.cfg:
//
//   floor                   the floor of a run without options
//   floor --hand-off DIR    the floor of kalder --skip-empty --all-tic --hand-off DIR
//                           --exit-status
//
// It takes the run lock (kalder.lck, flock), reads kalder.cfg and the area file, locks the
// output directory (flock on the directory), reads it once and moves the series members present
// up by one (fms50.app to fms51.app first, fms1.app to fms2.app last, renames that never
// replace a name), lists the inbound once (readdir and a stat per entry) and writes the two
// listings ticlist.txt and ticpglst.txt in the DOS dir layout, reads
// every TK*.TIC file of the listing up to its Crc line, looks its file up among the listed
// program files, wraps its description into up to four lines of the configured width, writes
// the entries to .\FMS1.APP, copies that into the output directory as fms1.app (a temporary file
// with the source's modification time, fsync, rename, fsync of the directory), deletes the two
// listings, and writes kalder.log (one write per line: the header, an unknown area's warning for
// each TIC file that has one, the end report) and the console report (one write per screen).
//
// What it leaves out is what a run does only for the trees this benchmark never makes: names
// are opened as written (no search in another case), settings with a missing width, more than
// the tables hold, and every failure simply end the program with status 1 and a message on
// standard error, with none of a run's reports. Lines are read as a run reads them (CR, LF or
// CR LF ends a line, Ctrl-Z ends a file), so FMS1.APP comes out byte for byte as a run's.
//
// With --hand-off DIR it does, besides, what handing the delivered pairs on to DIR must: once the
// run lock is held it looks once for kalder.hof (a journal a run cut short would have left),
// takes the lock of DIR (flock on the directory, before the output directory's) and reads DIR's
// names once; it takes every *.TIC file of the listing, not only TK*.TIC; of each TIC file it
// also takes the first Size line and the Crc line, and a TIC file yields its entry only when
// neither its name nor its file's is among DIR's names (in any case), its file's listed size is
// the Size line and the file's CRC-32 (Boost.CRC's crc_32_type, the file read once to its end in
// 64 KiB blocks) is the Crc line. After the delivery it writes the pairs to kalder.hof, syncs
// it and the run's directory, renames each file and then its TIC file into DIR (renameat2 with
// RENAME_NOREPLACE), syncs DIR and the inbound, removes kalder.hof and syncs the run's directory
// again, and says "  N TIC file(s) handed on to DIR" on the screen and in the log. Left out, as
// for the trees this benchmark never makes: the completion of a journal found, the checks of DIR
// (its file system, its being the inbound, the output directory, writable), the TIC files that
// can never yield an entry, and the run of --skip-empty that changes nothing (the trees always
// give entries; the pass before the run that a run makes to find that out reads nothing a
// program could not take from its one reading).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <boost/crc.hpp>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using std::string_view;

constexpr size_t kMaxEntries = 4096;
constexpr int kAreaSlots = 300;
constexpr int kHighestMoved = 50;
constexpr size_t kMaxWidth = 46;
constexpr char kCtrlZ = 26;

[[noreturn]] void fail(const char* what, string_view name) {
  std::fprintf(stderr, "floor: %s %.*s: %s\n", what, static_cast<int>(name.size()), name.data(),
               std::strerror(errno));
  std::exit(1);
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalIgnoringCase(string_view a, string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

string_view trimmed(string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The characters from 1-based position `from` on; empty where the text is shorter.
string_view fromColumn(string_view text, size_t from) {
  return from > text.size() ? string_view() : text.substr(from - 1);
}

void writeAll(int fd, string_view bytes, string_view name) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("write", name);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// A growing byte buffer.
class Text {
 public:
  ~Text() { std::free(bytes_); }
  void add(string_view s) {
    if (size_ + s.size() > capacity_) grow(s.size());
    std::memcpy(bytes_ + size_, s.data(), s.size());
    size_ += s.size();
  }
  void add(char c) {
    if (size_ == capacity_) grow(1);
    bytes_[size_++] = c;
  }
  void blanks(size_t count) {
    if (size_ + count > capacity_) grow(count);
    std::memset(bytes_ + size_, ' ', count);
    size_ += count;
  }
  void twoDigits(int value, char lead = '0') {
    add(value >= 10 ? static_cast<char>('0' + value / 10) : lead);
    add(static_cast<char>('0' + value % 10));
  }
  void rightAligned(uintmax_t value, size_t width) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    do *--p = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0);
    const size_t n = static_cast<size_t>(end - p);
    if (n < width) blanks(width - n);
    add(string_view(p, n));
  }
  void clear() { size_ = 0; }
  string_view view() const { return {bytes_, size_}; }

 private:
  void grow(size_t more) {
    capacity_ = std::max(capacity_ * 2, size_ + more + 4096);
    bytes_ = static_cast<char*>(std::realloc(bytes_, capacity_));
    if (bytes_ == nullptr) fail("realloc", "text");
  }

  char* bytes_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The lines of one file, read in blocks as a run reads them.
class LineReader {
 public:
  LineReader(int dir, const char* name) : name_(name) {
    fd_ = openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) fail("open", name);
  }
  ~LineReader() { close(fd_); }

  bool atEnd() {
    if (next_ == size_ && !ended_) readMore();
    if (next_ == size_) return true;
    if (block_[next_] != kCtrlZ) return false;
    ended_ = true;
    next_ = size_;
    return true;
  }

  // The next line, valid until the next call; call only when atEnd() is false.
  string_view readLine() {
    size_t at = next_;
    for (;;) {
      at = nextStop(at);
      // A CR at the end of the block may be followed by the LF of the same line end.
      if ((at < size_ && !(block_[at] == '\r' && at + 1 == size_)) || ended_) break;
      at -= next_;
      readMore();
    }
    const string_view line(block_ + next_, at - next_);
    next_ = at;
    if (at < size_ && block_[at] != kCtrlZ) {
      next_ = at + 1;
      if (block_[at] == '\r' && next_ < size_ && block_[next_] == '\n') ++next_;
    }
    return line;
  }

 private:
  // The first CR, LF or Ctrl-Z at or after `at`, or size_. The three are control bytes below 27:
  // eight bytes without one are passed over at once (subtracting 27 from each byte sets its top
  // bit, for a byte that had it clear, only then).
  size_t nextStop(size_t at) const {
    constexpr uint64_t kEachByte = 0x0101010101010101u;
    for (;;) {
      for (; at + 8 <= size_; at += 8) {
        uint64_t word;
        std::memcpy(&word, block_ + at, 8);
        if (((word - kEachByte * (kCtrlZ + 1)) & ~word & (kEachByte * 0x80)) != 0) break;
      }
      for (const size_t end = std::min(at + 8, size_); at < end; ++at)
        if (block_[at] == '\r' || block_[at] == '\n' || block_[at] == kCtrlZ) return at;
      if (at == size_) return at;
    }
  }

  // Keeps the unread bytes at the start of the block and reads on behind them.
  void readMore() {
    const size_t kept = size_ - next_;
    std::memmove(block_, block_ + next_, kept);
    next_ = 0;
    size_ = kept;
    if (size_ == sizeof block_) fail("read (line too long)", name_);
    ssize_t n;
    do n = read(fd_, block_ + size_, sizeof block_ - size_);
    while (n < 0 && errno == EINTR);
    if (n < 0) fail("read", name_);
    size_ += static_cast<size_t>(n);
    ended_ = n == 0;
  }

  const char* name_;
  int fd_;
  char block_[1 << 16];
  size_t size_ = 0;
  size_t next_ = 0;
  bool ended_ = false;
};

// A DOS path as a host path: both separators, a drive letter or a leading separator for the root.
void hostPath(string_view dos, char* out, size_t size) {
  if (dos.size() >= 2 && dos[1] == ':') dos.remove_prefix(2);
  if (dos.size() + 1 > size) fail("path too long", dos);
  for (size_t i = 0; i < dos.size(); ++i) out[i] = dos[i] == '\\' ? '/' : dos[i];
  out[dos.size()] = '\0';
  if (out[0] == '\0') std::snprintf(out, size, ".");
}

// ---- the settings ----

struct Settings {
  char inbound[256] = {};
  char areaFile[256] = {};
  char output[256] = {};
  char outputDos[256] = {};
  char inboundDos[256] = {};
  size_t width = 0;
  bool reverse = false;
};

size_t widthOf(string_view line) {
  for (size_t w = 40; w <= kMaxWidth; ++w) {
    char option[8];
    std::snprintf(option, sizeof option, "DL%zu", w);
    if (line == option) return w;
  }
  return 0;
}

void copyText(string_view text, char* out, size_t size) {
  if (text.size() + 1 > size) fail("setting too long", text);
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
}

Settings readSettings() {
  Settings s;
  LineReader cfg(AT_FDCWD, "kalder.cfg");
  int kept = 0;
  do {
    const string_view raw = cfg.readLine();
    if (!raw.empty() && raw[0] == ';') continue;
    const string_view line = trimmed(raw);
    ++kept;
    if (line.substr(0, 3) == "END") break;
    if (kept == 2) copyText(line, s.inboundDos, sizeof s.inboundDos);
    if (kept == 3) hostPath(line, s.areaFile, sizeof s.areaFile);
    if (kept == 4) copyText(line, s.outputDos, sizeof s.outputDos);
    if (kept == 5 && line == "REVERSE") s.reverse = true;
    if ((kept == 5 && line.substr(0, 2) == "DL") || kept == 6) {
      s.width = widthOf(line);
      break;
    }
  } while (!cfg.atEnd());
  if (s.width == 0) fail("no DL40 to DL46 width in", "kalder.cfg");
  hostPath(s.inboundDos, s.inbound, sizeof s.inbound);
  hostPath(s.outputDos, s.output, sizeof s.output);
  return s;
}

// ---- the area file ----

struct Area {
  char tag[64] = {};
  char code[3] = {'\0', '\0', '\0'};
  bool codeTaken = false;
};

Area g_areas[kAreaSlots + 1];
int g_areaCount = 0;
// Open addressing over the tags: the lowest slot with a code for each tag.
constexpr size_t kAreaBuckets = 1024;
int g_areaIndex[kAreaBuckets];

size_t hashOf(string_view s) {
  uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

void readAreaFile(const char* path) {
  LineReader file(AT_FDCWD, path);
  bool awaitingCode = false;
  int linesSinceTag = 0;
  do {
    const string_view line = trimmed(file.readLine());
    const bool areaWord = equalIgnoringCase(line.substr(0, 4), "AREA");
    if (areaWord) {
      awaitingCode = false;
      linesSinceTag = 0;
    }
    if (awaitingCode) ++linesSinceTag;
    if (linesSinceTag == 1) continue;
    if (linesSinceTag == 2) {
      Area& area = g_areas[g_areaCount];
      const string_view code = line.substr(line.size() > 3 ? line.size() - 3 : 0);
      std::memset(area.code, ' ', 3);
      std::memcpy(area.code, code.data(), code.size());
      area.codeTaken = true;
      awaitingCode = false;
      linesSinceTag = 0;
      continue;
    }
    if (line.substr(0, 4) != "AREA") continue;
    if (++g_areaCount > kAreaSlots) fail("more than 300 areas in", path);
    const size_t blank = line.rfind(' ');
    if (blank == string_view::npos) continue;
    const string_view tag = line.substr(blank + 1);
    if (tag.size() >= sizeof g_areas[0].tag) fail("area tag too long", tag);
    for (size_t i = 0; i < tag.size(); ++i) g_areas[g_areaCount].tag[i] = upper(tag[i]);
    awaitingCode = true;
  } while (!file.atEnd());
  for (int k = 1; k <= g_areaCount; ++k) {
    if (!g_areas[k].codeTaken) continue;
    size_t b = hashOf(g_areas[k].tag) % kAreaBuckets;
    while (g_areaIndex[b] != 0 && std::strcmp(g_areas[g_areaIndex[b]].tag, g_areas[k].tag) != 0)
      b = (b + 1) % kAreaBuckets;
    if (g_areaIndex[b] == 0) g_areaIndex[b] = k;
  }
}

const Area* findArea(string_view tag) {
  for (size_t b = hashOf(tag) % kAreaBuckets; g_areaIndex[b] != 0; b = (b + 1) % kAreaBuckets)
    if (g_areas[g_areaIndex[b]].tag == tag) return &g_areas[g_areaIndex[b]];
  return nullptr;
}

// ---- the rotation ----

// The series number n of a name "fmsN.app" in any case, 0 for any other name.
int seriesNumber(const char* name) {
  if (!equalIgnoringCase(string_view(name, std::min<size_t>(3, std::strlen(name))), "FMS"))
    return 0;
  const char* p = name + 3;
  if (*p < '1' || *p > '9') return 0;
  int n = 0;
  while (*p >= '0' && *p <= '9' && n <= kHighestMoved + 1) n = n * 10 + (*p++ - '0');
  return n <= kHighestMoved + 1 && equalIgnoringCase(p, ".APP") ? n : 0;
}

struct Series {
  char names[kHighestMoved + 2][16] = {};  // the host spelling of each member present
  bool taken[kHighestMoved + 2] = {};      // an entry of that name, in any case
  bool regular[kHighestMoved + 2] = {};    // a regular file of that name
};

bool isRegular(int dir, const dirent* e) {
  if (e->d_type == DT_REG) return true;
  if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) return false;
  struct stat info;
  return fstatat(dir, e->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

// Moves each member present up by one, highest first, so each new name is free when it is used.
void rotate(DIR* out, Series& series) {
  const int fd = dirfd(out);
  while (const dirent* e = readdir(out)) {
    const int n = seriesNumber(e->d_name);
    if (n == 0) continue;
    series.taken[n] = true;
    series.regular[n] = isRegular(fd, e);
    std::memcpy(series.names[n], e->d_name, std::strlen(e->d_name) + 1);  // at most 9 bytes
  }
  for (int n = kHighestMoved; n >= 1; --n) {
    if (!series.regular[n] || series.taken[n + 1]) continue;
    char to[16] = "fms";
    size_t length = 3;
    if (n + 1 >= 10) to[length++] = static_cast<char>('0' + (n + 1) / 10);
    to[length++] = static_cast<char>('0' + (n + 1) % 10);
    std::memcpy(to + length, ".app", 5);
    if (renameat2(fd, series.names[n], fd, to, RENAME_NOREPLACE) != 0)
      fail("rename", series.names[n]);
    series.taken[n + 1] = series.regular[n + 1] = true;
    series.taken[n] = series.regular[n] = false;
  }
}

// ---- the inbound listing ----

struct Entry {
  char dosName[12];  // the name padded to 8, a blank, the extension padded to 3
  const char* hostName;
  bool directory;
  uintmax_t size;
  time_t modified;
};

Entry g_entries[kMaxEntries];
size_t g_entryCount = 0;
char g_namePool[kMaxEntries * 64];

bool fitsDosName(string_view part) {
  for (char c : part)
    if (static_cast<unsigned char>(c) < 32 || c == 127 ||
        string_view(" .\"/\\[]:|<>+=;,*?").find(c) != string_view::npos)
      return false;
  return true;
}

bool dosNameOf(string_view host, char* dos) {
  if (host.empty() || host[0] == '.') return false;
  const size_t dot = host.find('.');
  const string_view name = host.substr(0, dot);
  const string_view extension = dot == string_view::npos ? string_view() : host.substr(dot + 1);
  if (name.size() > 8 || extension.size() > 3 || !fitsDosName(name) || !fitsDosName(extension))
    return false;
  std::memset(dos, ' ', 12);
  for (size_t i = 0; i < name.size(); ++i) dos[i] = upper(name[i]);
  for (size_t i = 0; i < extension.size(); ++i) dos[9 + i] = upper(extension[i]);
  return true;
}

// Reads the inbound once, with a stat of every entry a listing shows, and sorts the entries as
// a listing does. The stats of "." and ".." go to dots.
void listInbound(DIR* in, struct stat dots[2]) {
  const int fd = dirfd(in);
  size_t pool = 0;
  while (const dirent* e = readdir(in)) {
    const bool isDot = std::strcmp(e->d_name, ".") == 0,
               isDotDot = std::strcmp(e->d_name, "..") == 0;
    if (isDot || isDotDot) {
      if (fstatat(fd, e->d_name, &dots[isDot ? 0 : 1], 0) != 0) fail("stat", e->d_name);
      continue;
    }
    Entry& entry = g_entries[g_entryCount];
    if (!dosNameOf(e->d_name, entry.dosName)) continue;
    struct stat info;
    if (fstatat(fd, e->d_name, &info, 0) != 0) {
      if (errno == ENOENT) continue;
      fail("stat", e->d_name);
    }
    entry.directory = S_ISDIR(info.st_mode);
    entry.size = entry.directory ? 0 : static_cast<uintmax_t>(info.st_size);
    if (!entry.directory && !(S_ISREG(info.st_mode) && entry.size < 1000000000)) continue;
    entry.modified = info.st_mtime;
    const size_t length = std::strlen(e->d_name) + 1;
    if (pool + length > sizeof g_namePool || g_entryCount + 1 == kMaxEntries)
      fail("too many entries in", "the inbound");
    std::memcpy(g_namePool + pool, e->d_name, length);
    entry.hostName = g_namePool + pool;
    pool += length;
    ++g_entryCount;
  }
  std::sort(g_entries, g_entries + g_entryCount, [](const Entry& a, const Entry& b) {
    const int c = std::memcmp(a.dosName, b.dosName, 12);
    return c != 0 ? c < 0 : std::strcmp(a.hostName, b.hostName) < 0;
  });
}

// "mm-dd-yy  h:mma" on the DOS 12-hour clock.
void addListedTime(Text& text, time_t modified, time_t& lastModified, struct tm& local) {
  if (modified != lastModified) {
    // A time the host cannot break down shows as DOS's first day, 01-01-80 12:00a.
    if (localtime_r(&modified, &local) == nullptr) {
      local = {};
      local.tm_mday = 1;
      local.tm_year = 80;
    }
    lastModified = modified;
  }
  text.twoDigits(local.tm_mon + 1);
  text.add('-');
  text.twoDigits(local.tm_mday);
  text.add('-');
  text.twoDigits((local.tm_year % 100 + 100) % 100);
  text.add("  ");
  text.twoDigits(local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12, ' ');
  text.add(':');
  text.twoDigits(local.tm_min);
  text.add(local.tm_hour < 12 ? 'a' : 'p');
}

void addListingLine(Text& text, string_view dosName, bool directory, uintmax_t size,
                    time_t modified, time_t& lastModified, struct tm& local) {
  text.add(dosName);
  text.add(' ');
  if (directory) {
    text.add("<DIR>    ");
  } else {
    text.rightAligned(size, 9);
  }
  text.add(' ');
  addListedTime(text, modified, lastModified, local);
  text.add("\r\n");
}

bool isTicName(const Entry& e) { return std::memcmp(e.dosName + 9, "TIC", 3) == 0; }

// Every *.TIC file is read with --hand-off; otherwise TK*.TIC only.
bool g_handingOff = false;

// Whether the run reads the entry as a TIC file (and so takes it for no program file).
bool isReadTic(const Entry& e) {
  return isTicName(e) && (g_handingOff || (e.dosName[0] == 'T' && e.dosName[1] == 'K'));
}

// Writes one listing of the inbound, as "dir INBOUND*.tic" (all false: the TIC files only) or
// "dir INBOUND*.*" (every entry, after "." and ".." unless dots is null) shows it. False when it
// found nothing: the listing is then its header alone.
bool writeListing(const char* file, int inFd, const Text& header, bool all,
                  const struct stat* dots) {
  const int out = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) fail("open", file);
  Text text;
  text.add(header.view());
  time_t lastModified = -1;
  struct tm local = {};
  size_t count = 0;
  uintmax_t bytes = 0;
  if (all && dots != nullptr) {
    addListingLine(text, ".           ", true, 0, dots[0].st_mtime, lastModified, local);
    addListingLine(text, "..          ", true, 0, dots[1].st_mtime, lastModified, local);
    count = 2;
  }
  for (size_t i = 0; i < g_entryCount; ++i) {
    const Entry& e = g_entries[i];
    if (!all && !isTicName(e)) continue;
    addListingLine(text, string_view(e.dosName, 12), e.directory, e.size, e.modified, lastModified,
                   local);
    ++count;
    bytes += e.size;
  }
  if (count > 0) {
    struct statvfs volume;
    if (fstatvfs(inFd, &volume) != 0) fail("statvfs", "the inbound");
    text.add(' ');
    text.rightAligned(count, 8);
    text.add(" file(s)");
    text.rightAligned(bytes, 12);
    text.add(" bytes\r\n ");
    text.rightAligned(static_cast<uintmax_t>(volume.f_bavail) * volume.f_frsize, 28);
    text.add(" bytes free\r\n");
  }
  writeAll(out, text.view(), file);
  if (close(out) != 0) fail("close", file);
  return count > 0;
}

// The listed program file of a lookup key: the last listing line of that name that is neither a
// directory nor a TIC file the run reads.
const Entry* findProgramFile(string_view key) {
  const Entry* first = std::lower_bound(
      g_entries, g_entries + g_entryCount, key,
      [](const Entry& e, string_view k) { return string_view(e.dosName, 12) < k; });
  const Entry* found = nullptr;
  for (const Entry* e = first; e < g_entries + g_entryCount && string_view(e->dosName, 12) == key;
       ++e)
    if (!e->directory && !isReadTic(*e)) found = e;
  return found;
}

// ---- the description ----

// A short text of fixed room: a description line or the working text of one.
struct Piece {
  char s[256];
  size_t n = 0;
  void set(string_view t) {
    n = 0;
    add(t);
  }
  void add(string_view t) {
    if (n + t.size() > sizeof s) fail("description piece too long", t);
    std::memcpy(s + n, t.data(), t.size());
    n += t.size();
  }
  void pad(size_t width) {
    while (n < width) s[n++] = ' ';
  }
  string_view view() const { return {s, n}; }
};

// Up to five leading blanks go to the end of the line.
void moveLeadingBlanks(string_view line, Piece& slot) {
  size_t count = 0;
  while (count < 5 && count < line.size() && line[count] == ' ') ++count;
  Piece moved;
  moved.set(line.substr(count));
  for (size_t i = 0; i < count; ++i) moved.add(" ");
  slot = moved;
}

// Wraps a description into lines[1] to lines[4], each exactly width characters; an unused line
// stays empty. A line breaks after a blank found within a window back from its end (20, 30, 30
// and 40 characters for lines 1 to 4), else it is cut hard.
void wrapDescription(string_view d, size_t width, Piece lines[5]) {
  for (int k = 1; k <= 4; ++k) lines[k].n = 0;
  const size_t length = d.size();
  const int estimate = length <= width ? 1 : length <= 2 * width ? 2 : length <= 3 * width ? 3 : 4;
  auto piece = [&](int k) -> string_view {
    if (k > estimate) return {};
    const size_t from = static_cast<size_t>(k - 1) * width;
    if (from >= length) return {};
    return k < estimate ? d.substr(from, width + 1) : d.substr(from);
  };
  if (estimate == 1) {
    lines[1].set(d);
    lines[1].pad(width);
    return;
  }
  Piece text;
  if (d[width] == ' ') {
    lines[1].set(d.substr(0, width));
    text.set(piece(2));
  } else {
    size_t j = 1;
    while (j < 20 && d[width - j - 1] != ' ') ++j;
    lines[1].set(d.substr(0, width - j));
    lines[1].pad(width);
    text.set(d.substr(width - j, j));
    text.add(piece(2));
  }
  bool lookAhead = estimate >= 3;
  for (int k = 2; k <= 4; ++k) {
    const string_view t = text.view();
    const size_t n = t.size();
    Piece line, carry;
    if (k == estimate && n == width + 1 && t.back() == ' ') {
      moveLeadingBlanks(t.substr(0, width), lines[k]);
      return;
    }
    if (n <= width) {
      line.set(t);
      line.pad(width);
      moveLeadingBlanks(line.view(), lines[k]);
      if (k >= estimate) return;
    } else {
      const string_view u = lookAhead ? t.substr(0, n - 1) : t;
      const size_t window = k == 4 ? 40 : 30;
      bool broken = false;
      for (size_t j = 1; j <= window && j < n; ++j) {
        const size_t candidate = n - j;
        if (candidate > width || u[candidate - 1] != ' ') continue;
        line.set(u.substr(0, candidate));
        line.pad(width);
        carry.set(u.substr(u.size() - j));
        broken = true;
        break;
      }
      if (!broken) {
        line.set(u.substr(0, width));
        carry.set(u.substr(width));
      }
      moveLeadingBlanks(line.view(), lines[k]);
      if (k == 4) return;
    }
    const string_view next = piece(k + 1);
    text = carry;
    text.add(next.substr(0, std::min(width, next.size())));
    lookAhead = false;
  }
}

// ---- the TIC files ----

struct Tic {
  char areaTag[256];
  size_t areaTagLength = 0;
  Text description;
  int descriptionLines = 0;
  bool fileSeen = false;
  bool fileMissing = false;
  char entryName[12];
  const Entry* program = nullptr;
  // With --hand-off: the first Size line's and the Crc line's values, where they are numbers.
  bool sizeSeen = false, hasSize = false, hasCrc = false;
  uintmax_t size = 0;
  uint32_t crc = 0;
};

// The second blank-separated word of a line.
string_view secondWord(string_view line) {
  size_t at = line.find(' ');
  if (at == string_view::npos) return {};
  while (at < line.size() && line[at] == ' ') ++at;
  const size_t end = line.find(' ', at);
  return line.substr(at, end == string_view::npos ? string_view::npos : end - at);
}

// A Size line's value: up to 19 decimal digits.
bool sizeValue(string_view line, uintmax_t& value) {
  const string_view word = secondWord(line);
  if (word.empty() || word.size() > 19) return false;
  value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uintmax_t>(c - '0');
  }
  return true;
}

// A Crc line's value: 1 to 8 hexadecimal digits in any case.
bool crcValue(string_view line, uint32_t& value) {
  const string_view word = secondWord(line);
  if (word.empty() || word.size() > 8) return false;
  value = 0;
  for (char c : word) {
    const char u = upper(c);
    uint32_t digit;
    if (u >= '0' && u <= '9')
      digit = static_cast<uint32_t>(u - '0');
    else if (u >= 'A' && u <= 'F')
      digit = static_cast<uint32_t>(u - 'A' + 10);
    else
      return false;
    value = value << 4 | digit;
  }
  return true;
}

string_view keywordOf(string_view line, char* upperWord, size_t size) {
  const string_view word = line.substr(0, line.find(' '));
  const size_t n = std::min(word.size(), size);
  for (size_t i = 0; i < n; ++i) upperWord[i] = upper(word[i]);
  return {upperWord, n};
}

void takeFileLine(string_view line, Tic& tic) {
  char nameBytes[256];
  const string_view whole = fromColumn(trimmed(line), 6);
  const size_t length = std::min(whole.size(), sizeof nameBytes);
  for (size_t i = 0; i < length; ++i) nameBytes[i] = upper(whole[i]);
  const string_view name(nameBytes, length);
  char key[12];
  std::memset(tic.entryName, ' ', 12);
  std::memset(key, ' ', 12);
  tic.fileSeen = true;
  tic.fileMissing = true;
  tic.program = nullptr;
  const size_t dot = name.find('.', 1);
  if (dot != string_view::npos && dot <= 8) {
    const string_view base = name.substr(0, dot);
    const string_view extension = name.substr(dot + 1, 3);
    std::memcpy(tic.entryName, base.data(), base.size());
    std::memcpy(key, base.data(), base.size());
    if (!extension.empty()) {
      // The entry shows "NAME.EXT"; the key has the listing's columns, "NAME     EXT".
      tic.entryName[base.size()] = '.';
      std::memcpy(tic.entryName + base.size() + 1, extension.data(), extension.size());
      std::memcpy(key + 9, extension.data(), extension.size());
    }
  } else {
    if (name.size() > 12) return;  // no DOS listing can hold the name
    std::memcpy(tic.entryName, name.data(), name.size());
    std::memcpy(key, name.data(), name.size());
  }
  if (const Entry* e = findProgramFile(string_view(key, 12))) {
    tic.program = e;
    tic.fileMissing = false;
  }
}

void addDescription(Tic& tic, string_view text) {
  ++tic.descriptionLines;
  if (tic.descriptionLines == 1) {
    tic.description.clear();
    tic.description.add(text);
    return;
  }
  const string_view sofar = trimmed(tic.description.view());
  Text joined;
  joined.add(sofar);
  const string_view more = trimmed(text);
  if (!more.empty()) {
    if (!sofar.empty()) joined.add(' ');
    joined.add(more);
  }
  tic.description.clear();
  tic.description.add(joined.view());
}

// Reads one TIC file up to its Crc line; true when it yields an entry.
bool readTic(int inFd, const char* name, Tic& tic) {
  tic.areaTagLength = 0;
  tic.descriptionLines = 0;
  tic.description.clear();
  tic.fileSeen = tic.fileMissing = false;
  tic.sizeSeen = tic.hasSize = tic.hasCrc = false;
  LineReader file(inFd, name);
  char keywordBytes[16];
  while (!file.atEnd()) {
    const string_view line = file.readLine();
    const string_view keyword = keywordOf(line, keywordBytes, sizeof keywordBytes);
    if (keyword == "CRC") {
      if (g_handingOff) tic.hasCrc = crcValue(line, tic.crc);
      break;
    }
    if (g_handingOff && keyword == "SIZE" && !tic.sizeSeen) {
      tic.sizeSeen = true;
      tic.hasSize = sizeValue(line, tic.size);
    }
    if (keyword == "AREA") {
      const string_view tag = trimmed(fromColumn(line, 6));
      tic.areaTagLength = std::min(tag.size(), sizeof tic.areaTag);
      for (size_t i = 0; i < tic.areaTagLength; ++i) tic.areaTag[i] = upper(tag[i]);
    }
    if (keyword == "FILE") takeFileLine(line, tic);
    if (tic.fileMissing) break;
    if (keyword == "DESC") addDescription(tic, fromColumn(line, 6));
  }
  return tic.fileSeen && !tic.fileMissing;
}

// ---- the clock, the log and the screen ----

// A clock reading rounded to the nearest second, broken down into local time.
struct Now {
  time_t second;
  struct tm local;
};

time_t clockSecond() {
  timespec instant{};
  clock_gettime(CLOCK_REALTIME, &instant);
  return instant.tv_sec + (instant.tv_nsec >= 500000000 ? 1 : 0);
}

Now localTimeAt(time_t second) {
  Now now{second, {}};
  if (localtime_r(&second, &now.local) == nullptr) fail("localtime", "now");
  if (now.local.tm_sec > 59) now.local.tm_sec = 59;
  return now;
}

Now readClock() { return localTimeAt(clockSecond()); }

// "mm-dd-yyyy", then gap, then "hh:mm:ss".
void addDateTime(Text& text, const Now& now, string_view gap) {
  text.twoDigits(now.local.tm_mon + 1);
  text.add('-');
  text.twoDigits(now.local.tm_mday);
  text.add('-');
  text.twoDigits((now.local.tm_year + 1900) / 100);
  text.twoDigits((now.local.tm_year + 1900) % 100);
  text.add(gap);
  text.twoDigits(now.local.tm_hour);
  text.add(':');
  text.twoDigits(now.local.tm_min);
  text.add(':');
  text.twoDigits(now.local.tm_sec);
}

class Log {
 public:
  Log() {
    fd_ = open("kalder.log", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) fail("open", "kalder.log");
  }
  ~Log() {
    if (close(fd_) != 0) fail("close", "kalder.log");
  }
  void line(string_view text) {
    line_.clear();
    line_.add(text);
    line_.add("\r\n");
    writeAll(fd_, line_.view(), "kalder.log");
  }

 private:
  int fd_;
  Text line_;
};

// A console line; the screen goes out one screen at a time.
void say(Text& screen, string_view line) {
  screen.add(line);
  screen.add('\n');
}

void show(Text& screen) {
  writeAll(1, screen.view(), "standard output");
  screen.clear();
}

// The title in four text lines: '#' full block, '^' upper half block, '_' lower half block,
// '.' middle dot, each shown on the screen as the UTF-8 of its code page 437 character.
constexpr const char* kTitleArt[] = {
    "##. _#^.  _#^#_.  ##.      ##^^#_.  ##^^^^^. ##^^^#_.  ",
    "##_#^.   ##.  ##. ##.      ##.  ##. ##____.  ##___#^.  ",
    "##^#_.   ##^^^##. ##.      ##.  ##. ##.      ##.^#_.   ",
    "##. ^#_. ##.  ##. ##_____. ##__#^.  ##_____. ##.  ##.  ",
};

void sayTitle(Text& screen) {
  for (const char* art : kTitleArt) {
    screen.add("         ");
    for (const char* p = art; *p != '\0'; ++p) {
      switch (*p) {
        case '#':
          screen.add("\u2588");
          break;
        case '^':
          screen.add("\u2580");
          break;
        case '_':
          screen.add("\u2584");
          break;
        case '.':
          screen.add("\u00B7");
          break;
        default:
          screen.add(' ');
      }
    }
    screen.add('\n');
  }
}

void countForm(Text& text, long value) {
  text.add(value < 0 ? '-' : ' ');
  text.rightAligned(static_cast<uintmax_t>(value < 0 ? -value : value), 0);
  text.add(' ');
}

void endReport(Text& screen, Log& log, const Now& now, long available, long processed,
               const Settings& s, bool copied) {
  Text line;
  if (processed < 1) {
    line.add("  ");
    addDateTime(line, now, "     ");
    say(screen, line.view());
    constexpr const char* kAdvice[] = {
        "Check that there are NOT more than 21 FMS?.APP ",
        "files in the Ouptut Directory. If that is not",
        "the problem, then double check your KALDER.CFG",
        "settings for accuracy. Finally, check to make",
        "sure there are IN FACT matching TK??????.TIC",
        "files and PROGRAM files in the mailer's IN directory.",
    };
    say(screen, "  KALDER runtime error occured.");
    for (int i = 0; i < 4; ++i) say(screen, "");
    for (const char* advice : kAdvice) {
      screen.add("             ");
      say(screen, advice);
    }
    show(screen);
    log.line("  KALDER runtime error occured.");
    log.line(" ");
    for (const char* advice : kAdvice) {
      line.clear();
      line.add("   ");
      line.add(advice);
      log.line(line.view());
    }
    log.line(" ");
    log.line(" ");
    return;
  }
  log.line(" ");
  if (copied) {
    line.add("  .\\FMS1.APP copied to ");
    line.add(s.outputDos);
    say(screen, line.view());
    log.line(line.view());
  }
  for (int i = 0; i < 3; ++i) say(screen, "");
  say(screen, "  KALDER run successfully completed");
  log.line("  KALDER run successfully completed");
  Text availableLine, processedLine, differenceLine;
  availableLine.add("  Total *.TIC  available  ");
  countForm(availableLine, available);
  processedLine.add("  Total *.TIC  files processed ");
  countForm(processedLine, processed);
  differenceLine.add("  There appears to be ");
  countForm(differenceLine, available - processed);
  differenceLine.add(" *.TIC file(s) ");
  const char* without = "  without PROGRAM file(s) to go with it/them.";
  say(screen, "");
  say(screen, "");
  say(screen, availableLine.view());
  say(screen, processedLine.view());
  say(screen, "");
  say(screen, differenceLine.view());
  say(screen, without);
  show(screen);
  log.line(availableLine.view());
  log.line(processedLine.view());
  log.line(" ");
  log.line(differenceLine.view());
  log.line(without);
}

// ---- the entries and their delivery ----

void addEntry(Text& entries, const Tic& tic, const Piece lines[5], string_view date,
              string_view code, const Settings& s) {
  auto first = [&] {
    entries.add(string_view(tic.entryName, 12));
    // The size column of the program file's listing line: its nine size characters.
    entries.rightAligned(tic.program->size, 9);
    entries.add("  ");
    entries.add(date);
    entries.add("  ");
    if (lines[1].n == 0) {
      entries.blanks(s.width);
    } else {
      entries.add(lines[1].view());
    }
    entries.add(code);
    entries.add("\r\n");
  };
  auto continuation = [&](int k) {
    if (lines[k].n == 0) return;
    entries.add(" .");
    entries.blanks(31);
    entries.add(lines[k].view());
    entries.add("  .\r\n");
  };
  if (s.reverse) {
    for (int k = 4; k >= 2; --k) continuation(k);
    first();
  } else {
    first();
    for (int k = 2; k <= 4; ++k) continuation(k);
  }
}

// Copies the entries into the output directory as fms1.app: a temporary file beside it with the
// work file's modification time, made durable, renamed into place, and the rename made durable.
void deliver(int outFd, string_view entries, const timespec& modified) {
  const char* temporary = ".fms1.app.copy";
  int fd = openat(outFd, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    // A copy left by a run that was killed, or a planted link: removed, never followed.
    if (unlinkat(outFd, temporary, 0) != 0) fail("unlink", temporary);
    fd = openat(outFd, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  if (fd < 0) fail("open", temporary);
  writeAll(fd, entries, temporary);
  const timespec times[2] = {{0, UTIME_OMIT}, modified};
  if (futimens(fd, times) != 0) fail("futimens", temporary);
  if (fsync(fd) != 0) fail("fsync", temporary);
  if (close(fd) != 0) fail("close", temporary);
  if (renameat2(outFd, temporary, outFd, "fms1.app", RENAME_NOREPLACE) != 0)
    fail("rename", temporary);
  if (fsync(outFd) != 0) fail("fsync", "the output directory");
}

// ---- the hand-off ----

constexpr const char* kJournal = "kalder.hof";
constexpr size_t kHeldBuckets = 2 * kMaxEntries;

struct HandOff {
  const char* given = nullptr;  // DIR as the command line gave it
  DIR* dir = nullptr;           // DIR, open and locked for the whole run
  // DIR's names, upper-cased: offsets + 1 into the pool, open addressing.
  char pool[kMaxEntries * 64];
  size_t poolUsed = 0;
  size_t held[kHeldBuckets] = {};
  size_t heldCount = 0;
  // The pairs that go, in the order of the TIC list; file is null for a TIC file that goes alone.
  struct Pair {
    const Entry* tic;
    const Entry* file;
  };
  Pair pairs[kMaxEntries];
  size_t pairCount = 0;
  bool fileTaken[kMaxEntries] = {};  // by listing entry: the file goes with a TIC file
};

HandOff g_handOff;

// The name upper-cased into out (at least 256 bytes).
string_view upperName(const char* name, char* out) {
  size_t n = 0;
  for (; name[n] != '\0' && n < 255; ++n) out[n] = upper(name[n]);
  return {out, n};
}

bool dirHolds(const char* name) {
  char bytes[256];
  const string_view key = upperName(name, bytes);
  for (size_t b = hashOf(key) % kHeldBuckets; g_handOff.held[b] != 0; b = (b + 1) % kHeldBuckets)
    if (string_view(g_handOff.pool + g_handOff.held[b] - 1) == key) return true;
  return false;
}

// A journal is left only by a run cut short between its moves; a run looks for one first.
void lookForJournal() {
  const int fd = open(kJournal, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    errno = EEXIST;
    fail("a run cut short left", kJournal);
  }
  if (errno != ENOENT) fail("open", kJournal);
}

// Opens and locks DIR, and reads its names once.
void openHandOff() {
  HandOff& h = g_handOff;
  h.dir = opendir(h.given);
  if (h.dir == nullptr) fail("opendir", h.given);
  if (flock(dirfd(h.dir), LOCK_EX) != 0) fail("flock", h.given);
  while (const dirent* e = readdir(h.dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    char bytes[256];
    const string_view key = upperName(e->d_name, bytes);
    if (h.heldCount + 1 == kMaxEntries || h.poolUsed + key.size() + 1 > sizeof h.pool)
      fail("too many entries in", h.given);
    size_t b = hashOf(key) % kHeldBuckets;
    while (h.held[b] != 0 && string_view(h.pool + h.held[b] - 1) != key) b = (b + 1) % kHeldBuckets;
    if (h.held[b] != 0) continue;
    std::memcpy(h.pool + h.poolUsed, key.data(), key.size());
    h.pool[h.poolUsed + key.size()] = '\0';
    h.held[b] = h.poolUsed + 1;
    h.poolUsed += key.size() + 1;
    ++h.heldCount;
  }
}

// The CRC-32 of a file of the inbound, read once to its end in 64 KiB blocks.
uint32_t crcOf(int inFd, const char* name) {
  static char block[1 << 16];
  const int fd = openat(inFd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("open", name);
  boost::crc_32_type crc;
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("read", name);
    if (n == 0) break;
    crc.process_bytes(block, static_cast<size_t>(n));
  }
  close(fd);
  return crc.checksum();
}

// Whether a TIC file whose file was found yields its entry; one that does, and one whose file went
// with an earlier TIC file, is noted to go. A TIC file that waits says why, as a run does.
bool handOffTakes(int inFd, const Entry& ticEntry, const Tic& tic, Text& screen, Log& log) {
  HandOff& h = g_handOff;
  const Entry& file = *tic.program;
  const size_t fileIndex = static_cast<size_t>(&file - g_entries);
  Text line;
  line.add("  ");
  line.add(ticEntry.hostName);
  if (dirHolds(ticEntry.hostName) || dirHolds(file.hostName)) {
    line.add(" waits: the hand-off directory still holds ");
    line.add(dirHolds(ticEntry.hostName) ? ticEntry.hostName : file.hostName);
  } else if (h.fileTaken[fileIndex]) {
    h.pairs[h.pairCount++] = {&ticEntry, nullptr};
    return false;
  } else if ((tic.hasSize && tic.size != file.size) ||
             (tic.hasCrc && crcOf(inFd, file.hostName) != tic.crc)) {
    line.add(" waits: ");
    line.add(file.hostName);
    line.add(" is not its file");
  } else {
    h.fileTaken[fileIndex] = true;
    h.pairs[h.pairCount++] = {&ticEntry, &file};
    return true;
  }
  say(screen, line.view());
  show(screen);
  log.line(line.view());
  return false;
}

// Moves the pairs into DIR, each file before its TIC file, between the journal's writing and its
// removal, each made durable. Returns the TIC files moved.
size_t handOn(const Settings& s, int inFd) {
  HandOff& h = g_handOff;
  if (h.pairCount == 0) return 0;
  const int runDir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (runDir < 0) fail("open", "the run directory");
  Text journal;
  journal.add(h.given);
  journal.add('\n');
  journal.add(s.inbound);
  journal.add('\n');
  for (size_t i = 0; i < h.pairCount; ++i) {
    journal.add(h.pairs[i].tic->hostName);
    journal.add('\t');
    if (h.pairs[i].file != nullptr) journal.add(h.pairs[i].file->hostName);
    journal.add('\n');
  }
  const int fd = open(kJournal, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) fail("open", kJournal);
  writeAll(fd, journal.view(), kJournal);
  if (fsync(fd) != 0) fail("fsync", kJournal);
  if (close(fd) != 0) fail("close", kJournal);
  if (fsync(runDir) != 0) fail("fsync", "the run directory");
  const int handFd = dirfd(h.dir);
  for (size_t i = 0; i < h.pairCount; ++i) {
    const HandOff::Pair& p = h.pairs[i];
    if (p.file != nullptr &&
        renameat2(inFd, p.file->hostName, handFd, p.file->hostName, RENAME_NOREPLACE) != 0)
      fail("rename", p.file->hostName);
    if (renameat2(inFd, p.tic->hostName, handFd, p.tic->hostName, RENAME_NOREPLACE) != 0)
      fail("rename", p.tic->hostName);
  }
  if (fsync(handFd) != 0) fail("fsync", h.given);
  if (fsync(inFd) != 0) fail("fsync", "the inbound");
  if (unlink(kJournal) != 0) fail("unlink", kJournal);
  if (fsync(runDir) != 0) fail("fsync", "the run directory");
  close(runDir);
  return h.pairCount;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--hand-off") == 0) {
    g_handOff.given = argv[2];
    g_handingOff = true;
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: floor [--hand-off DIR]\n");
    return 2;
  }
  const int lock = open("kalder.lck", O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (lock < 0) fail("open", "kalder.lck");
  if (flock(lock, LOCK_EX) != 0) fail("flock", "kalder.lck");
  if (g_handingOff) lookForJournal();

  Text screen;
  say(screen, "");
  say(screen, "");
  say(screen, "");
  say(screen, "                  KALDER is setting up, please hold....");
  show(screen);

  Log log;
  const Now start = readClock();
  Text line;
  addDateTime(line, start, "    ");
  log.line(" ");
  log.line(" ");
  log.line(line.view());
  log.line(" ");

  const Settings s = readSettings();
  // Runs that hand on into one directory take turns on it, before the output directory.
  if (g_handingOff) openHandOff();

  // Runs of other directories that deliver here take turns; the lock holds until the end.
  const int outLock = open(s.output, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (outLock < 0 || flock(outLock, LOCK_EX) != 0) fail("flock", s.output);
  DIR* out = opendir(s.output);
  if (out == nullptr) fail("opendir", s.output);
  Series series;
  rotate(out, series);

  for (int i = 0; i < 5; ++i) say(screen, "");
  sayTitle(screen);
  for (int i = 0; i < 5; ++i) say(screen, "");
  say(screen, "                 Processing now, please hold..........");
  say(screen, "");
  say(screen, "");
  show(screen);

  // The listings: the header names the volume of the host root, as a listing does.
  DIR* in = opendir(s.inbound);
  if (in == nullptr) fail("opendir", s.inbound);
  const int inFd = dirfd(in);
  struct stat root, dots[2];
  if (stat("/", &root) != 0) fail("stat", "/");
  listInbound(in, dots);
  Text header;
  char serial[16];
  const uint32_t volume = static_cast<uint32_t>(root.st_dev * 2654435761u + root.st_ino);
  std::snprintf(serial, sizeof serial, "%04X-%04X", volume >> 16, volume & 0xFFFF);
  string_view shown = s.inboundDos;
  if (shown.size() > 1 && (shown.back() == '\\' || shown.back() == '/')) shown.remove_suffix(1);
  header.add("\r\n Volume in drive C has no label\r\n Volume Serial Number is ");
  header.add(serial);
  header.add("\r\n Directory of ");
  header.add(shown.empty() ? "." : shown);
  header.add("\r\n\r\n");
  const bool isRoot = dots[0].st_dev == root.st_dev && dots[0].st_ino == root.st_ino;
  if (!writeListing("ticlist.txt", inFd, header, false, nullptr)) {
    say(screen, "File not found");
    show(screen);
  }
  writeListing("ticpglst.txt", inFd, header, true, isRoot ? nullptr : dots);

  readAreaFile(s.areaFile);

  // The TIC loop, in the order of the TIC listing.
  Text entries;
  Tic tic;
  Piece lines[5];
  long available = 0, processed = 0;
  char date[8];
  time_t dateSecond = -1;
  for (size_t i = 0; i < g_entryCount; ++i) {
    const Entry& e = g_entries[i];
    if (!isReadTic(e)) continue;
    ++available;
    if (!readTic(inFd, e.hostName, tic)) continue;
    if (g_handingOff && !handOffTakes(inFd, e, tic, screen, log)) continue;
    if (tic.descriptionLines > 0) {
      wrapDescription(tic.description.view(), s.width, lines);
    } else {
      for (Piece& p : lines) p.n = 0;
    }
    // One clock reading per entry: an entry written after midnight carries the new date.
    const time_t second = clockSecond();
    if (second != dateSecond) {
      const Now now = localTimeAt(second);
      Text d;
      d.twoDigits(now.local.tm_mon + 1);
      d.add('-');
      d.twoDigits(now.local.tm_mday);
      d.add('-');
      d.twoDigits((now.local.tm_year + 1900) % 100);
      std::memcpy(date, d.view().data(), sizeof date);
      dateSecond = second;
    }
    const string_view tag(tic.areaTag, tic.areaTagLength);
    const Area* area = findArea(tag);
    if (area == nullptr) {
      line.clear();
      line.add("The areatag '");
      line.add(tag);
      line.add("' was not found in Tick.Cfg, code set to '...'");
      say(screen, line.view());
      show(screen);
      line.clear();
      line.add("The areatag ' ");
      for (char c : tag) line.add(static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c);
      line.add("' was not found in Tick.Cfg, code set to '...'");
      log.line(line.view());
    }
    addEntry(entries, tic, lines, string_view(date, 8),
             area == nullptr ? string_view("...") : string_view(area->code, 3), s);
    ++processed;
  }

  const int work = open("FMS1.APP", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (work < 0) fail("open", "FMS1.APP");
  writeAll(work, entries.view(), "FMS1.APP");
  struct stat written;
  if (fstat(work, &written) != 0) fail("fstat", "FMS1.APP");
  if (close(work) != 0) fail("close", "FMS1.APP");

  // fms1.app is still there only when the whole series was taken; the copy would replace it.
  bool copied = false;
  if (series.regular[1]) {
    line.clear();
    line.add("  ");
    line.add(s.outputDos);
    line.add("\\fms1.app still exists; .\\FMS1.APP was not copied");
    say(screen, line.view());
    log.line(line.view());
  } else {
    deliver(dirfd(out), entries.view(), written.st_mtim);
    say(screen, "        1 file(s) copied");
    copied = true;
  }
  if (copied && g_handingOff) {
    if (const size_t moved = handOn(s, inFd)) {
      line.clear();
      line.add("  ");
      line.rightAligned(moved, 0);
      line.add(" TIC file(s) handed on to ");
      line.add(g_handOff.given);
      say(screen, line.view());
      log.line(line.view());
    }
  }
  if (unlink("ticlist.txt") != 0) fail("unlink", "ticlist.txt");
  if (unlink("ticpglst.txt") != 0) fail("unlink", "ticpglst.txt");

  for (int i = 0; i < 3; ++i) say(screen, "");
  endReport(screen, log, readClock(), available, processed, s, copied);
  closedir(in);
  closedir(out);
  if (g_handOff.dir != nullptr) closedir(g_handOff.dir);
  return 0;
}
