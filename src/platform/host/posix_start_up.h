#pragma once

#include <cstdint>
#include <string>

namespace kalder {

// The POSIX start-up's own parts, for its tests.

// The login name of a user id, empty when the user database names none.
std::string userName(uint32_t user);

// otherOwnerForSuperuser() for a process of the user id `user`.
std::string otherOwnerAs(uint32_t user, const std::string& hostDirectory);

}  // namespace kalder
