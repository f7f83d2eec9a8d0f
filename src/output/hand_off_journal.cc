/*
 * Writes, reads and removes the journal of a hand-off, and finishes the pairs that a run cut short
 * left split between two directories. Completion reads the journal, opens and locks the listed
 * directories, then looks at each pair afresh on disk, since the journal records what was planned
 * and not how far it got. Pairs that fail go into a new journal; with none left, the journal is
 * removed. The writing order matters: contents are synced before the directory that names them.
 */
#include "output/hand_off_journal.h"

#include <memory>
#include <string_view>
#include <utility>

namespace kalder {

namespace {

constexpr const char* kCannotComplete = "kalder: cannot complete kalder.hof: ";

// The TAB is written even when fileName is empty, because parsedJournal skips a pair line without
// one.
std::string journalText(const HandOffJournal& journal) {
  std::string text = journal.handOffDirectory + "\n" + journal.inboundDirectory + "\n";
  for (const HandOffJournal::Pair& pair : journal.pairs)
    text.append(pair.ticName).append("\t").append(pair.fileName).append("\n");
  return text;
}

// The journal in text: only whole lines count.
HandOffJournal parsedJournal(std::string_view text) {
  HandOffJournal journal;
  int number = 0;
  // Text after the last LF never enters the loop. From "/out\n/in\nA.TIC\tA.ZIP\nB.TI" come both
  // directories and the pair A.TIC with A.ZIP, while "B.TI" is dropped.
  for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    ++number;
    if (number == 1) {
      journal.handOffDirectory = line;
    } else if (number == 2) {
      // A line without a TAB, or with nothing before it, is skipped. "A.TIC\t" is kept and gives
      // an empty fileName, the mark of a TIC file that moves alone.
      journal.inboundDirectory = line;
    } else if (const size_t tab = line.find('\t'); tab != std::string_view::npos && tab > 0) {
      journal.pairs.push_back(
          {std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
    }
  }
  // With one directory line alone no pair can be placed, so the half-read journal is given up for
  // an empty one.
  if (number < 2) return {};
  return journal;
}

FileError syncDirectory(DirectoryNames& names, const std::string& path) {
  Directory* directory = nullptr;
  if (FileError error = names.directory(path, directory)) return error;
  return directory->sync();
}

// Where a name is: Yes, No, or the failure of the look.
struct Presence {
  bool there = false;
  FileError error;
};
// NotFound is an answer here, not a failure; other errors leave the question open, so callers must
// test error before there. Links are not followed, so a link counts as present itself, whatever it
// points to.
Presence presenceOf(DirectoryNames& names, const std::string& directory, const std::string& name) {
  FileInfo info;
  FileError error = names.stat(directory, name, Follow::NoLinks, info);
  if (!error) return {true, {}};
  if (error.kind() == ErrorKind::NotFound) return {false, {}};
  return {false, error};
}

// The completion's run over the pairs, with both directories open.
class Completion {
 public:
  // Holds references only: names, journal and done must outlive the object.
  Completion(DirectoryNames& names, const HandOffJournal& journal, JournalCompletion& done)
      : names_(names), journal_(journal), done_(done) {}

  // The pairs left split, for the journal made new.
  std::vector<HandOffJournal::Pair> run() {
    std::vector<HandOffJournal::Pair> left;
    bool moved = false;
    for (const HandOffJournal::Pair& pair : journal_.pairs) {
      switch (complete(pair)) {
        case Step::Moved:
          moved = true;
          break;
        case Step::Failed:
          left.push_back(pair);
          break;
        case Step::Nothing:
          break;
      }
    }
    // The renames are made; a failed sync leaves them for the system to write.
    if (moved) {
      syncDirectory(names_, journal_.handOffDirectory);
      syncDirectory(names_, journal_.inboundDirectory);
    }
    return left;
  }

 private:
  enum class Step { Nothing, Moved, Failed };

  void fail(std::string line) {
    ++done_.failures;
    done_.lines.push_back(std::move(line));
  }

  // Decides from what is on disk, so completing the same journal twice does no harm: a TIC file
  // moved the first time is no longer in the inbound and gives Nothing.
  Step complete(const HandOffJournal::Pair& pair) {
    const std::string& in = journal_.inboundDirectory;
    const std::string& out = journal_.handOffDirectory;
    const Presence tic = presenceOf(names_, in, pair.ticName);
    if (tic.error) {
      fail(failedMoveLine(pair.ticName, tic.error));
      return Step::Failed;
    }
    // Moved already, or taken away: nothing is left to do for it.
    if (!tic.there) return Step::Nothing;
    // A TIC file that was to move alone is still wholly in the inbound: the run decides anew.
    if (pair.fileName.empty()) return Step::Nothing;
    // The file is renamed before its TIC file, so finding it here while the TIC file is still in
    // the inbound shows a pair split between the two renames.
    const Presence inDirectory = presenceOf(names_, out, pair.fileName);
    if (inDirectory.error) {
      fail(failedMoveLine(pair.ticName, inDirectory.error));
      return Step::Failed;
    }
    if (!inDirectory.there) {
      // This look only chooses whether a line is told; the pair leaves the journal either way.
      const Presence inInbound = presenceOf(names_, in, pair.fileName);
      if (inInbound.error) {
        fail(failedMoveLine(pair.ticName, inInbound.error));
        return Step::Failed;
      }
      // Wholly in the inbound: the run enters it anew.
      if (!inInbound.there)
        done_.lines.push_back("  " + pair.ticName + " waits: its file left the hand-off directory");
      return Step::Nothing;
    }
    // A TIC file already in the hand-off directory under this name is not overwritten. The pair
    // then counts as Failed and stays listed, so a later run tries it again.
    if (FileError error = names_.rename(in, pair.ticName, out, pair.ticName, Replace::Never)) {
      fail(error.kind() == ErrorKind::Exists ? nameHeldLine(pair.ticName)
                                             : failedMoveLine(pair.ticName, error));
      return Step::Failed;
    }
    done_.lines.push_back("  " + pair.ticName + " handed on: a run cut short had moved its file");
    return Step::Moved;
  }

  DirectoryNames& names_;
  const HandOffJournal& journal_;
  JournalCompletion& done_;
};

}  // namespace

std::string failedMoveLine(const std::string& name, const FileError& error) {
  return "  " + name + " could not be moved to the hand-off directory: " + error.text();
}

std::string nameHeldLine(const std::string& name) {
  return "  " + name + " stays in the inbound: the hand-off directory holds a file of that name";
}

FileError writeHandOffJournal(DirectoryNames& names, const std::string& runDirectory,
                              const HandOffJournal& journal) {
  // CreateNew below needs the name free; an absent old journal is no error.
  FileError gone = names.unlink(runDirectory, kHandOffJournalName);
  if (gone && gone.kind() != ErrorKind::NotFound) return gone;
  std::unique_ptr<File> file;
  if (FileError error = names.open(runDirectory, kHandOffJournalName, FileAccess::CreateNew, file))
    return error;
  // The first error is the one returned, yet the file is closed even after a failed write. The
  // directory is synced only once the contents are written, synced and closed.
  FileError error = writeAll(*file, journalText(journal));
  if (!error) error = file->sync();
  const FileError closed = file->close();
  if (!error) error = closed;
  if (!error) error = syncDirectory(names, runDirectory);
  return error;
}

FileError readHandOffJournal(DirectoryNames& names, const std::string& runDirectory,
                             std::optional<HandOffJournal>& found) {
  found.reset();
  std::unique_ptr<File> file;
  FileError error = names.open(runDirectory, kHandOffJournalName, FileAccess::Read, file);
  // Success with found empty means no journal, which the caller must tell apart from a journal
  // that could not be read.
  if (error.kind() == ErrorKind::NotFound) return {};
  if (error) return error;
  std::string text;
  char block[4096];
  for (;;) {
    size_t got = 0;
    // A failed read returns before anything is parsed, so a partial text is never taken for a
    // shorter journal.
    if (FileError failed = file->read(block, sizeof block, got)) return failed;
    if (got == 0) break;
    text.append(block, got);
  }
  found = parsedJournal(text);
  return {};
}

FileError removeHandOffJournal(DirectoryNames& names, const std::string& runDirectory) {
  if (FileError error = names.unlink(runDirectory, kHandOffJournalName)) return error;
  syncDirectory(names, runDirectory);
  return {};
}

JournalCompletion completeHandOffJournal(FileSystem& fs, const std::string& runDirectory,
                                         std::ostream& waitOutput,
                                         std::shared_ptr<Directory> runOpened) {
  JournalCompletion done;
  DirectoryNames names(fs);
  if (runOpened) names.anchor(runDirectory, std::move(runOpened));
  std::optional<HandOffJournal> journal;
  // Counts the failure and adds its line after those already told, so moves made before a late
  // failure are still reported.
  auto cannot = [&](const std::string& reason) {
    ++done.failures;
    const std::string line = kCannotComplete + reason;
    done.lines.push_back(line);
    return done;
  };
  if (FileError error = readHandOffJournal(names, runDirectory, journal)) {
    // An absent journal gives no error, so an error here means that one may be there.
    done.found = true;
    return cannot(error.text());
  }
  if (!journal) return done;
  done.found = true;
  std::unique_ptr<HeldLock> lock;
  // Empty when the journal was cut short before its second line ended: there is nothing to open or
  // lock, and with no pairs it goes straight to removal.
  if (!journal->handOffDirectory.empty()) {
    Directory* out = nullptr;
    if (FileError error = names.directory(journal->handOffDirectory, out))
      return cannot(journal->handOffDirectory + ": " + error.text());
    Directory* in = nullptr;
    if (FileError error = names.directory(journal->inboundDirectory, in))
      return cannot(journal->inboundDirectory + ": " + error.text());
    // Trying without waiting first lets the line be told only when there is a wait, and the flush
    // shows it before the call blocks.
    if (out->lockDirectory(DirectoryRole::HandOff, LockMode::NoWait, lock).kind() ==
        ErrorKind::WouldBlock) {
      waitOutput << kHandOffWaitLine << "\n";
      waitOutput.flush();
      out->lockDirectory(DirectoryRole::HandOff, LockMode::Wait, lock);
    }
    // Names read before the lock may be another run's.
    names.forgetNames(journal->handOffDirectory);
    names.forgetNames(journal->inboundDirectory);
  }
  // The copy keeps both directory lines and swaps the pairs. If one of three pairs fails, the new
  // journal lists the same directories and that one pair.
  HandOffJournal left = *journal;
  left.pairs = Completion(names, *journal, done).run();
  const FileError error = left.pairs.empty() ? removeHandOffJournal(names, runDirectory)
                                             : writeHandOffJournal(names, runDirectory, left);
  if (error) return cannot(error.text());
  return done;
}

}  // namespace kalder
