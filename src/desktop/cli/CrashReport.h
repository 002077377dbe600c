// A short backtrace of our own on a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT),
// so that a crash a user meets says where it happened. The handler makes only async-signal-
// safe calls, then lets the signal end the process as it would have (exit status and core
// dump unchanged). Linux and glibc only.
#pragma once

namespace wp {

// Installs the handler for the whole process; call once, early in main. Does nothing in a
// sanitizer build, whose own report says more.
void InstallCrashReport();

} // namespace wp
