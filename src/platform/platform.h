#pragma once

#include "platform/clock.h"
#include "platform/command_interpreter.h"
#include "platform/console.h"
#include "platform/text_files.h"

namespace kalder {

// The four services a run uses: real ones from main(), doubles from tests.
struct Platform {
  Console& console;
  Clock& clock;
  TextFiles& files;
  CommandInterpreter& commands;
};

}  // namespace kalder
