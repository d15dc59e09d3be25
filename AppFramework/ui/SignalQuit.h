#pragma once
#include <functional>

// SIGTERM, SIGINT and SIGHUP end the program in every phase: at the main
// window the way "Изход" does, without the question (open modal windows are
// closed, their edits cancelled, the main window closes, the event loop
// returns 0 and main() detaches and writes the clean-shutdown mark); during
// the start-up or a command the code that runs asks Requested() at its next
// step and ends there. Whatever the main thread is doing (it may be stuck
// inside the database engine), the process is gone within kQuitMs of the
// signal: a thread of ours ends it with _exit then. What was committed stays
// committed; the database engine needs nothing more from a process for that.
//
// How: Start() blocks the three signals in the main thread before any other
// thread exists, so every thread (Qt's, the Firebird engine's) inherits the
// block and no handler, ours or the client library's, ever runs; one thread
// of ours takes them with sigwaitinfo, logs them and hands the quit to the
// event loop.
namespace SignalQuit {

constexpr int kQuitMs = 4000;   // signal to the end of the process, at most

// First thing in main(), before any other thread is started.
void Start();
// The signal that asked the program to end, or 0.
int Requested();
// True once a quit by signal has begun: boxes are not shown any more and
// edit windows cancel without asking.
bool InProgress();
// What a signal does in the event loop, also callable directly (tests).
void QuitNow(int signalNumber);
// Forgets a quit done by QuitNow (tests that go on after one).
void Reset();
// Told before the windows are closed (tests, logging).
void SetObserver(std::function<void(int signalNumber)> observer);
// The program is ending: whatever still runs after ms (the engine's own
// shutdown, the client library's threads) is cut off with _exit(status); a
// signal from now on ends the process at once.
void EndWithin(int ms, int status);

// Thrown out of long work (a progress callback) when a signal asked the
// program to end; the work's open unit rolls back, what it committed stays.
struct Interrupted {};
// Throws Interrupted when a signal has come.
void ThrowIfRequested();

} // namespace SignalQuit
