#pragma once

// Loads the application parameters once per launch. Without an update feed (SONVALE_UPDATE_URL
// unset) the parameters file is read at once. With one, the feed is fetched on a worker thread and
// the parameters are loaded on the main thread when it has answered (or failed, or timed out):
// the observers of TQKitRemoteParams then run on the main thread as they do without a feed.
// Main thread.
void TQKitRemoteConfigLoad();

// The application is ending: a fetch still waiting for the feed gives up at once, so that a slow
// feed does not hold the exit (the application object waits for its worker threads), and loads
// nothing. Main thread.
void TQKitRemoteConfigCancel();
