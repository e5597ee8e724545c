// Termination signals: SIGTERM and SIGINT end a program as closing its main
// window does, through the main loop a GUI layer runs.
//
// TakeEndSignals puts the process's own handler in place for both signals
// (not for one the program was started with ignored). While a main loop has
// said it runs (SetEndSignalLoop), the first signal asks it to end: the
// handler only writes to a pipe that the loop watches (EndSignalFd); woken,
// the loop calls EndSignalArrived, which runs the loop's hook. A second
// signal before the loop has ended, or a signal with no loop running, takes
// the signal's default action and ends the process.
//
// EndForSignal does the same for a signal that another part caught (the
// database client's shutdown on a signal), from any thread or a signal
// handler; a repeated call while the loop is ending changes nothing.
// KeepEndSignals takes the signals back from a library that put handlers of
// its own in their place (the database client does at its first attachment,
// and runs work of its own on them before it passes them on).
#pragma once

// Takes SIGTERM and SIGINT for the process (once the pipe is made; again on
// a later call).
void TakeEndSignals();
// True once the process takes SIGTERM or SIGINT itself.
bool EndSignalsHandled();
// Takes back the signals taken by TakeEndSignals whose handler another
// library replaced.
void KeepEndSignals();
// Ends the program for the termination signal Signal caught elsewhere: the
// main loop ends while it runs (once), otherwise the signal's default action
// ends the process. Safe from any thread and in a signal handler.
void EndForSignal(int Signal);

// What the main loop does when a signal asks it to end; run on the loop's
// thread by EndSignalArrived.
using TEndSignalHook = void (*)();
// A main loop starts (Hook) or has ended (nullptr). Starting clears an
// earlier signal's request.
void SetEndSignalLoop(TEndSignalHook Hook);
// The pipe's end the main loop watches for reading (-1 before
// TakeEndSignals has made it).
int EndSignalFd();
// The loop found EndSignalFd readable: empties it and runs the hook.
void EndSignalArrived();
