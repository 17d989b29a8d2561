#pragma once

// Hand-off to the main thread (the thread of the one Qt event loop).

#include <QPointer>

#include <functional>

// True on the thread that runs the application's event loop.
bool TQKitIsMainThread();

// Queues `call` to run on the thread of `context` (the main thread for every window and controller)
// on its next event-loop turn. When `context` is destroyed first, or is null, the call is dropped:
// pass the object whose state the call touches. Safe from any thread; never waits. `context` must
// not be deleted while this queues the call: from a worker, use TQKitPerformOnMainThreadWhileAlive.
void TQKitPerformOnMainThread(QObject* context, std::function<void()> call);

// Queues `call` to the main thread, where it runs only if `object` still exists then. For workers
// whose object the main thread may delete at any moment, even while the call is being queued.
void TQKitPerformOnMainThreadWhileAlive(const QPointer<QObject>& object, std::function<void()> call);
