#pragma once

#include <QObject>

#include <functional>

// Tells when the application has no window left on screen, however the last one went: closed,
// or only hidden by a window that handles its own close (the progress windows do). A window that is
// hidden and shown again in the same turn of the event loop (a change of its flags) is not
// counted as gone. Main thread only; lives as long as the application object it watches.
class TQKitLastWindowWatcher final : public QObject {
public:
    explicit TQKitLastWindowWatcher(std::function<void()> lastWindowGone, QObject* parent = nullptr);
    ~TQKitLastWindowWatcher() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void checkLater();
    void check();

    std::function<void()> lastWindowGone_;
    bool checkPending_ = false;
};
