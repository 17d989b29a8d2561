#pragma once

// Signals that wait while a crash report is written, so that the report is complete before the
// process dies.
//
// held_signals_begin() (the report's writer, once it has the report to write) puts a noting action
// in place of each terminating signal's (SIGTERM, SIGINT, SIGHUP, SIGQUIT) that is not ignored: one
// sent to the process meanwhile, to whichever thread, is noted and not acted on. A fault signal that
// was sent rather than raised by the processor (kill -SEGV, si_code <= 0) is noted by the handler
// that receives it, through held_signal_defer(): without that, the writer's thread would take it
// for a fault of its own and the process would die with the report half written.
// held_signals_end() puts the actions back and sends each noted signal to the process again, which
// then takes its course.
//
// Everything here is safe in a signal handler: sigaction, kill and atomics only.

#include <signal.h>

namespace sonvale::darwin {

void held_signals_begin();

// True when a report is being written and `signal` is a fault signal that was sent: it is noted,
// and the caller returns from its handler without acting on it.
bool held_signal_defer(int signal, const siginfo_t* info);

void held_signals_end();

} // namespace sonvale::darwin
