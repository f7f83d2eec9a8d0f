// The honest floor of a run: the system work that every run on the same tree must do, and
// nothing more, so that a run's wall time can be set against the least any program could take.
//
//   honest_floor SETTINGS AREAS INBOUND OUTDIR TICLIST PGLIST ENTRIES LOG CONSOLE
//
// SETTINGS, AREAS: the settings file and the area file, each read once.
// INBOUND: listed once, with a stat per entry; every *.TIC file in it is read once.
// OUTDIR: read once; every series member fms1.app to fms50.app found there moves up by one,
//   highest first (50 renames for a full series), as a run's rotation does.
// TICLIST, PGLIST, ENTRIES, LOG, CONSOLE: byte counts of what a run writes: the two listings
//   (ticlist.txt, ticpglst.txt, deleted at the end), the entry work file .\FMS1.APP and its
//   durable copy (written to OUTDIR/.FMS1.APP.copy, one fsync, renamed to OUTDIR/FMS1.APP),
//   the run log (kalder.log, appended) and the console report (standard output).
//
// Each file is written with one write(2) and read with as few read(2) calls as the kernel
// allows: a short read of a regular file is its end, so no second read is made to see 0.
// The program uses the C library only, so it starts as fast as a program can.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char g_buffer[1 << 16];
char g_tics[1024][256];

[[noreturn]] void fail(const char* what, const char* name) {
  std::fprintf(stderr, "honest_floor: %s %s failed\n", what, name);
  std::exit(1);
}

void readWhole(int dir, const char* name) {
  const int fd = openat(dir, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("open", name);
  for (;;) {
    const ssize_t n = read(fd, g_buffer, sizeof g_buffer);
    if (n < 0) fail("read", name);
    if (n < static_cast<ssize_t>(sizeof g_buffer)) break;
  }
  close(fd);
}

// Writes `bytes` bytes of CR LF terminated text lines to `fd` in one call.
void writeText(int fd, long bytes, const char* name) {
  char* text = static_cast<char*>(std::malloc(bytes > 0 ? bytes : 1));
  if (text == nullptr) fail("malloc", name);
  std::memset(text, ' ', bytes);
  for (long i = 80; i + 1 < bytes; i += 82) {
    text[i] = '\r';
    text[i + 1] = '\n';
  }
  if (bytes > 0 && write(fd, text, bytes) != bytes) fail("write", name);
  std::free(text);
}

void writeFile(const char* name, long bytes, int flags) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
  if (fd < 0) fail("open", name);
  writeText(fd, bytes, name);
  if (close(fd) != 0) fail("close", name);
}

bool endsWithTic(const char* name) {
  const size_t n = std::strlen(name);
  return n > 4 && strcasecmp(name + n - 4, ".tic") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 10) {
    std::fprintf(stderr,
                 "usage: honest_floor SETTINGS AREAS INBOUND OUTDIR TICLIST PGLIST ENTRIES LOG "
                 "CONSOLE\n");
    return 2;
  }
  const char* settings = argv[1];
  const char* areas = argv[2];
  const char* inbound = argv[3];
  const char* outdir = argv[4];
  const long ticlistBytes = std::atol(argv[5]);
  const long pglistBytes = std::atol(argv[6]);
  const long entryBytes = std::atol(argv[7]);
  const long logBytes = std::atol(argv[8]);
  const long consoleBytes = std::atol(argv[9]);

  const int log = open("kalder.log", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (log < 0) fail("open", "kalder.log");
  readWhole(AT_FDCWD, settings);

  // The rotation: one read of the output directory, then the renames of the members present.
  bool present[52] = {};
  DIR* out = opendir(outdir);
  if (out == nullptr) fail("opendir", outdir);
  while (const dirent* e = readdir(out)) {
    int n = 0;
    char tail[8];
    if (std::sscanf(e->d_name, "%*1[fF]%*1[mM]%*1[sS]%d%7s", &n, tail) == 2 && n >= 1 && n <= 50 &&
        strcasecmp(tail, ".app") == 0)
      present[n] = true;
  }
  const int outFd = dirfd(out);
  for (int n = 50; n >= 1; --n) {
    if (!present[n]) continue;
    char from[24], to[24];
    std::snprintf(from, sizeof from, "fms%d.app", n);
    std::snprintf(to, sizeof to, "fms%d.app", n + 1);
    if (renameat(outFd, from, outFd, to) != 0) fail("rename", from);
  }

  // The inbound listing: one read of the directory and a stat per entry.
  DIR* in = opendir(inbound);
  if (in == nullptr) fail("opendir", inbound);
  const int inFd = dirfd(in);
  int ticCount = 0;
  while (const dirent* e = readdir(in)) {
    struct stat st;
    if (fstatat(inFd, e->d_name, &st, 0) != 0) fail("stat", e->d_name);
    if (S_ISREG(st.st_mode) && endsWithTic(e->d_name) && ticCount < 1024)
      std::snprintf(g_tics[ticCount++], 256, "%s", e->d_name);
  }
  writeFile("ticlist.txt", ticlistBytes, O_TRUNC);
  writeFile("ticpglst.txt", pglistBytes, O_TRUNC);

  readWhole(AT_FDCWD, areas);
  for (int i = 0; i < ticCount; ++i) readWhole(inFd, g_tics[i]);
  writeFile("FMS1.APP", entryBytes, O_TRUNC);

  // The delivery: a copy beside the target, made durable, then renamed into place.
  const int copy = openat(outFd, ".FMS1.APP.copy", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (copy < 0) fail("open", ".FMS1.APP.copy");
  writeText(copy, entryBytes, ".FMS1.APP.copy");
  if (fsync(copy) != 0) fail("fsync", ".FMS1.APP.copy");
  if (close(copy) != 0) fail("close", ".FMS1.APP.copy");
  if (renameat(outFd, ".FMS1.APP.copy", outFd, "FMS1.APP") != 0) fail("rename", "FMS1.APP");

  if (unlink("ticlist.txt") != 0) fail("unlink", "ticlist.txt");
  if (unlink("ticpglst.txt") != 0) fail("unlink", "ticpglst.txt");
  writeText(log, logBytes, "kalder.log");
  if (close(log) != 0) fail("close", "kalder.log");
  writeText(1, consoleBytes, "standard output");
  closedir(in);
  closedir(out);
  return 0;
}
