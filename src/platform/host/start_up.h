#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/file_system.h"

namespace kalder {

// What the program does with its process before the run, each host in its own unit.

// Made once, first thing: a write to a pipe whose reader is gone fails instead of ending the
// process (a closed screen never ends a run), and a standard stream the process was started
// without is opened on the null device, so no file of the run can take its place (a run started
// with its output closed would otherwise write screen text into a file of the run).
void prepareProcess();

// The host's own file system.
std::unique_ptr<FileSystem> hostFileSystem();

// The command line's arguments after the program's name, as the bytes the program works in.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// The owner of the host directory, as a login name (or "#" and the user id where no name is
// known), when the process runs as the superuser and the directory belongs to another user: a
// dry run made then passes checks that the owner's runs may fail. Empty otherwise, and on hosts
// without such a superuser.
std::string otherOwnerForSuperuser(const std::string& hostDirectory);

}  // namespace kalder
