/*
 * Empties the web lookup cache, then has WorkFolders sweep its dead folders.
 */
#include "platform/engine/TQKitCaches.h"

#include "platform/engine/WorkFolders.h"
#include "platform/engine/lookup/WebCache.h"

void TQKitClearCaches()
{
    sonvale::engine::lookup::WebCache::clear();
    sonvale::engine::WorkFolders::sweepDead();
}
