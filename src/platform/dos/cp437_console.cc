#include "platform/dos/cp437_console.h"

namespace kalder {

namespace {

// What the PC shows for each byte that is not printable ASCII: the graphic characters of the
// control codes 0 to 31 (0 as a blank), the house for 127, and code page 437 above.
constexpr char16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0-7
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8-15
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16-23
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24-31
};
constexpr char16_t kHouse = 0x2302;  // 127
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

void appendUtf8(std::string& out, char16_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32) {
      appendUtf8(out, kLow[byte]);
    } else if (byte == 127) {
      appendUtf8(out, kHouse);
    } else if (byte > 127) {
      appendUtf8(out, kHigh[byte - 128]);
    } else {
      out += c;
    }
  }
  return out;
}

Cp437Console::Cp437Console(File& screen) : screen_(screen), isTerminal_(screen.isTerminal()) {}

Cp437Console::~Cp437Console() { flush(); }

void Cp437Console::clearScreen() {
  if (isTerminal_) pending_ += "\x1b[H\x1b[2J";
  flush();
}

void Cp437Console::write(std::string_view text) { writeRaw(cp437ToUtf8(text)); }

void Cp437Console::writeLine(std::string_view text) { writeRaw(cp437ToUtf8(text) + "\n"); }

void Cp437Console::bell() {
  pending_ += '\a';
  flush();
}

void Cp437Console::writeRaw(std::string_view bytes) {
  pending_ += bytes;
  if (pending_.size() >= kScreenBlock) flush();
}

// The screen is best effort: a failing write is given up silently, and its bytes with it.
void Cp437Console::flush() {
  if (pending_.empty()) return;
  writeAll(screen_, pending_);
  pending_.clear();
}

}  // namespace kalder
