// The session's request to end the program: SIGTERM (a logout, a service
// manager), SIGHUP (the terminal went away) and SIGINT (Ctrl+C).
//
// The first of these signals ends the message loop of the thread that
// started the watch (the UI thread), as WM_QUIT with code 0: every loop of
// that thread, a modal one included, sees the quit, so the program takes
// the road it takes when its last window is closed. From that signal on
// the program has `limitMs` to reach its exit handlers; one that has not
// by then ends with the exit code 128 + the signal's number. A second
// signal ends it at once by the signal's default action. A signal that the program was started
// with ignored (nohup) stays ignored.
//
// The handlers only write the signal's number into a pipe; a thread of this
// module reads it and posts the quit, so nothing that is unsafe in a signal
// handler runs in one.
#ifndef JX_PORT_ENDSIGNAL_H
#define JX_PORT_ENDSIGNAL_H

// Once per process, on the UI thread, before the threads that must not
// take the signals' default action start. false when the watch could not
// be set up (the signals then keep their default action).
bool JxPortWatchEndSignals(int limitMs);

// The signal that asked for the end; 0 while none did.
int JxPortGetEndSignal();

#endif  // JX_PORT_ENDSIGNAL_H
