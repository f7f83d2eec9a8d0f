#include "run/command_line.h"

#include <getopt.h>

#include <string_view>

#include "platform/host/file_system.h"

namespace kalder {

const char* const kUsage =
    "Usage: kalder [--check] [--all-tic] [--no-wait] [--exit-status] [--skip-empty]\n"
    "              [--hand-off DIR] [-C DIR]...\n"
    "       kalder --help | --version\n"
    "\n"
    "Turns the TIC files in the mailer's inbound directory into directory entries for the BBS\n"
    "and delivers them as the newest fms1.app in the output directory. It runs in the directory\n"
    "that holds kalder.cfg and writes kalder.log there.\n"
    "\n"
    "  --check            a dry run: report what a run would do now, and change nothing\n"
    "  --all-tic          take every *.TIC file of the inbound, not only TK*.TIC\n"
    "  --no-wait          when another run holds kalder.lck, do nothing (exit status 75)\n"
    "  --exit-status      exit with status 3 when the run does not deliver fms1.app\n"
    "  --skip-empty       when no TIC file in the inbound has its file, change nothing (no\n"
    "                     rotation, no delivery, no log) and exit with status 0\n"
    "  --hand-off DIR     move the TIC files whose entries were delivered, and those that\n"
    "                     can never yield one, with their files into DIR for the TIC\n"
    "                     processor; every TIC file is read\n"
    "  -C, --directory DIR  change to DIR first; each further -C is taken relative to the\n"
    "                     one before it, unless it is absolute\n"
    "  -h, --help         show this text\n"
    "  --version          show the version\n"
    "Options may come in any order; -- ends them.\n"
    "\n"
    "Exit status: 0 the run ended (see kalder.log); 1 the log, the directory or the lock could\n"
    "not be used; 2 a wrong command line; 75 another run holds the lock (--no-wait).\n"
    "With --exit-status, and with --check for a run now: 0 the run ends successfully and\n"
    "delivers fms1.app; 3 it does not (an error report, no description width, no entry, or\n"
    "nothing delivered). With --skip-empty also 0 when the run changes nothing.\n"
    "See kalder(1).\n";

namespace {

// What getopt_long returns for the options that have no one-letter form: values beyond any
// character, so that they never meet a letter's.
enum LongOnly : int {
  kCheck = 256,
  kAllTic,
  kNoWait,
  kExitStatus,
  kSkipEmpty,
  kDirectory,
  kHandOff,
  kHelp,
  kVersion,
};

constexpr option kLongOptions[] = {
    {"check", no_argument, nullptr, kCheck},
    {"all-tic", no_argument, nullptr, kAllTic},
    {"no-wait", no_argument, nullptr, kNoWait},
    {"exit-status", no_argument, nullptr, kExitStatus},
    {"skip-empty", no_argument, nullptr, kSkipEmpty},
    {"directory", required_argument, nullptr, kDirectory},
    {"hand-off", required_argument, nullptr, kHandOff},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// "+" stops at the first operand, which is then refused, instead of moving it behind the
// options; ":" tells an option without its argument from an unknown one.
constexpr const char* kShortOptions = "+:hC:";

// The directory of one more -C, after those before it: as make -C and git -C take them, each is
// relative to the one before unless it is absolute. An empty one leaves the result empty for
// good, a directory that cannot be entered, as the empty one itself cannot.
std::string chainDirectory(const std::optional<std::string>& before, const std::string& next) {
  if (!before) return next;
  if (before->empty() || next.empty()) return "";
  if (isAbsoluteHostPath(next)) return next;
  // A directory that ends in a separator takes the next one right behind it.
  return hostName(*before).empty() ? *before + next : hostChild(*before, next);
}

// The word of the option getopt_long refused: a letter is named alone, as it may stand among
// others in one word; a long option is the word getopt_long has just passed.
std::string refusedOption(const std::vector<std::string>& words) {
  if (optopt != 0 && optopt < kCheck) return std::string("-") + static_cast<char>(optopt);
  return words[optind - 1];
}

std::string optionName(int option) {
  switch (option) {
    case 'C':
      return "-C";
    case kDirectory:
      return "--directory";
    case kHandOff:
      return "--hand-off";
    case 'h':
      return "-h";
    case kHelp:
      return "--help";
    default:
      return "--version";
  }
}

// An option's directory given as the next word that is itself an option ("--hand-off -C ok") is
// far more likely a forgotten directory than a directory named so; one named so is still taken
// joined to its option (--hand-off=-dir) or as ./-dir.
void refuseOptionAsDirectory(int option, const std::vector<std::string>& words, int next) {
  const std::string given = optarg;
  if (given.size() < 2 || given[0] != '-' || next < 1 ||
      words[static_cast<size_t>(next - 1)] != given)
    return;
  throw UsageError(optionName(option) + " needs a directory, not the option '" + given + "'");
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  // getopt_long wants a writable argv with the program's name first; it gets copies.
  std::vector<std::string> words = {"kalder"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  CommandLine line;
  opterr = 0;  // the messages are ours
  optind = 0;  // 0, not 1: glibc then also forgets a word of letters left half read
  for (;;) {
    const int option = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case kCheck:
        line.check = true;
        break;
      case kAllTic:
        line.allTic = true;
        break;
      case kNoWait:
        line.noWait = true;
        break;
      case kExitStatus:
        line.exitStatus = true;
        break;
      case kSkipEmpty:
        line.skipEmpty = true;
        break;
      case 'C':
      case kDirectory:
        refuseOptionAsDirectory(option, words, optind);
        line.directory = chainDirectory(line.directory, optarg);
        break;
      case kHandOff:
        refuseOptionAsDirectory(option, words, optind);
        line.handOff = optarg;
        break;
      case 'h':
      case kHelp:
      case kVersion:
        // Alone means the only word, and for -h not one of several letters in it.
        if (arguments.size() != 1 || (option == 'h' && arguments[0] != "-h"))
          throw UsageError(optionName(option) + " takes no other argument");
        line.action = option == kVersion ? CommandLine::Action::Version : CommandLine::Action::Help;
        return line;
      case ':':
        // Some getopt_longs also say ':' for an argument given to an option that takes none.
        if (optopt == 'C' || optopt == kDirectory || optopt == kHandOff)
          throw UsageError(optionName(optopt) + " needs a directory");
        throw UsageError("unknown argument '" + refusedOption(words) + "'");
      default:
        throw UsageError("unknown argument '" + refusedOption(words) + "'");
    }
  }
  if (optind < argc) throw UsageError("unknown argument '" + words[optind] + "'");
  return line;
}

}  // namespace kalder
