#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <functional>

// One running Sonvale per user. The first launch takes a lock file and listens on a local socket
// beside it; a later launch finds the lock taken, sends its arguments over the socket and ends.
// The lock of a process that died is taken over, and so is the place of one that is quitting: a
// later launch waits for it to end and then runs on its own, so it never lands on a main window
// that is closing. Main thread only.
//
// Wire format: one QDataStream QStringList per connection; the running instance answers one byte
// once it has handed the list on (1), or when it is quitting and took nothing (2).
class TQKitSingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Handover {
        Taken,    // the running instance has the arguments: this process may end
        TookOver, // this process is now the running instance (the other one ended)
        Failed,   // the running instance does not answer (said on stderr)
    };

    // `socketPath`: the socket to use; the lock file is the same path with ".lock" appended.
    explicit TQKitSingleInstance(const QString& socketPath, QObject* parent = nullptr);
    ~TQKitSingleInstance() override;

    // The per-user socket: "sonvale-<uid>.socket" in the user's runtime folder.
    static QString defaultSocketPath();

    // True when this process is now the running instance and listens for later launches; false
    // when another instance runs (then hand it the arguments with handOver()).
    bool becomeRunningInstance();

    // Sends `arguments` to the running instance and waits until it has taken them. When it is
    // quitting, or goes away meanwhile, waits for it to end and becomes the running instance.
    Handover handOver(const QStringList& arguments);

    // Asked at each later launch: true while this instance is quitting and takes no more files.
    void setQuitting(std::function<bool()> quitting);

    // Stops listening; later launches then wait for this process to end.
    void stopListening();

Q_SIGNALS:
    // Arguments of a later launch (may be empty: it was launched without any).
    void argumentsReceived(const QStringList& arguments);

private:
    void listen();
    void readRequest(class QLocalSocket* socket);

    QString socketPath_;
    QLockFile lock_;
    QLocalServer server_;
    std::function<bool()> quitting_;
};
