// The physical floor of a run: one process that reads every given input file once and writes a
// given number of bytes to an output file, line by line as KALDER writes its files.
//
//   floor OUTPUT BYTES INPUT...
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  char buffer[65536];
  for (int i = 3; i < argc; ++i) {
    int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
  }
  int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return 1;
  long left = std::atol(argv[2]);
  const std::string line(80, 'x');
  const std::string text = line + "\r\n";
  while (left > 0) {
    long n = left < static_cast<long>(text.size()) ? left : static_cast<long>(text.size());
    if (write(out, text.data(), n) != n) return 1;
    left -= n;
  }
  return close(out) == 0 ? 0 : 1;
}
