#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs an action on a thread of its own unless cancelled in time. The main
// thread may be stuck inside the database engine where nothing of ours runs;
// this is how the program still ends, or says why it cannot start.
// The action runs on the deadline's thread: it may only do what is safe
// there (write a log line, _exit, exec), never touch a window.
class TDeadline {
public:
    TDeadline(int ms, std::function<void()> action);
    ~TDeadline();   // cancels and waits for the thread
    TDeadline(const TDeadline&) = delete;
    TDeadline& operator=(const TDeadline&) = delete;

    void cancel();

    // A deadline that nothing cancels: the action runs unless the process has
    // ended before (the end of the program, where no owner is left to wait for).
    static void Detached(int ms, std::function<void()> action);

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_cancelled = false;
    std::thread m_thread;
};
