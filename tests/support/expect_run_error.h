#pragma once

#include <gtest/gtest.h>

#include "platform/run_error.h"

namespace kalder::testing {

// Runs f and expects it to throw RunError with the given number.
template <typename F>
void expectRunError(int number, F&& f) {
  try {
    f();
    ADD_FAILURE() << "expected RunError " << number << ", nothing was thrown";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), number) << "RunError for " << e.path();
  }
}

}  // namespace kalder::testing
