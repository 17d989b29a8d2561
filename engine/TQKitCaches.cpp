/*
 * Clears cached web tag answers, then sweeps dead work folders.
 */
#include "engine/TQKitCaches.h"

#include "engine/WorkFolders.h"
#include "engine/lookup/WebCache.h"

void TQKitClearCaches()
{
    sonvale::engine::lookup::WebCache::clear();
    sonvale::engine::WorkFolders::sweepDead();
}
