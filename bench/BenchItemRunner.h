#pragma once

#include <memory>
#include <string>

#include "engine/ItemRunner.h"

namespace sonvale::bench {

// What converts the engine bench's items, from its first argument: the conversion service at that
// path, as the application converts (sonvale-convert-bench), or the engine's own threads, given
// "in-process" (sonvale-convert-bench-in-process). Each executable links one of the two, so that
// the first, like the application, never loads the conversion libraries itself. Null, said on
// standard error, for what this executable does not run.
std::shared_ptr<engine::ItemRunner> benchItemRunner(const std::string& given);

} // namespace sonvale::bench
