#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace sonvale::test {

// The processes whose name starts with `prefix` and whose parent is `parent`, as /proc shows them now.
std::vector<pid_t> childrenNamed(pid_t parent, const std::string& prefix);

} // namespace sonvale::test
