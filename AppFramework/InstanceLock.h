#pragma once
#include <QString>

// One program per data folder: an exclusive flock(2) on "<program>.lock" in
// the folder, held by an open descriptor for the object's life. The kernel
// drops it when the process ends in any way (SIGKILL and power loss
// included), so a stale lock cannot keep a shop out.
class TInstanceLock {
public:
    enum class State { Acquired, Busy, CannotCreate };

    TInstanceLock(const QString& dataFolder, const QString& programName);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    State state() const { return m_state; }
    bool Acquired() const { return m_state == State::Acquired; }
    const QString& FileName() const { return m_fileName; }
    // For the operator, in Bulgarian; empty when acquired.
    const QString& Message() const { return m_message; }

private:
    int m_fd = -1;
    State m_state = State::CannotCreate;
    QString m_fileName;
    QString m_message;
};
