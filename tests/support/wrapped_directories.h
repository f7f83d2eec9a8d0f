#pragma once

#include <map>

#include "platform/host/file_system.h"

namespace kalder::testing {

// The directories one wrapping file system handed out, found again from a rename's target: the
// target's handle() is the innermost directory's, which names the wrapper that holds it.
template <typename Wrapper>
class WrappedDirectories {
 public:
  void add(Wrapper& wrapper, Directory& wrapped) { byHandle_[wrapped.handle().object] = &wrapper; }
  void remove(Directory& wrapped) { byHandle_.erase(wrapped.handle().object); }
  // The wrapper of `to`, nullptr when it is no directory of this file system.
  Wrapper* of(Directory& to) const {
    auto found = byHandle_.find(to.handle().object);
    return found == byHandle_.end() ? nullptr : found->second;
  }

 private:
  std::map<void*, Wrapper*> byHandle_;
};

}  // namespace kalder::testing
