#pragma once

#include <filesystem>
#include <functional>

namespace sonvale::test {

// Runs `body` in a child process that permissions stop as they stop any user, and expects it to
// end without a failure (the child reports its own failures as it meets them). Where this process
// runs as root, who may read and write anything, the child becomes the unprivileged user nobody
// and `home`, with everything in it, is that user's while the child runs.
void runUnprivileged(const std::filesystem::path& home, const std::function<void()>& body);

} // namespace sonvale::test
