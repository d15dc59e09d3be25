#pragma once
#include <functional>

// SIGTERM, SIGINT and SIGHUP end the program the way "Изход" does, without
// the question: open modal windows are closed (their edits cancelled), the
// main window closes, and the event loop returns 0, so main() detaches the
// database and writes the clean-shutdown mark as on any exit.
//
// The handler only writes the signal's number into a pipe; the event loop
// reads it (QSocketNotifier) and does the rest, so nothing unsafe runs
// inside the handler. The Firebird client library puts its own handlers on
// SIGINT and SIGTERM at the first attachment (they shut the engine down and
// leave the process running on a dead connection), so Install() is called
// after the start-up has attached, and may be called again after any later
// first attachment.
namespace SignalQuit {

void Install();
// Puts the default dispositions back and drops the pipe (tests).
void Uninstall();
// True once a quit by signal has begun: boxes are not shown any more and
// edit windows cancel without asking.
bool InProgress();
// What a signal does, also callable directly (tests).
void QuitNow(int signalNumber);
// Told before the windows are closed (tests, logging).
void SetObserver(std::function<void(int signalNumber)> observer);

} // namespace SignalQuit
