#include "desktop/cli/CrashReport.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <execinfo.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define WP_SANITIZED 1
#endif
#endif

namespace wp {

#ifndef WP_SANITIZED
namespace {

// Unused in a sanitizer build, where the sanitizer reports a crash itself.
[[maybe_unused]] constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 48;

// Its own stack, so that a stack overflow can still be reported.
[[maybe_unused]] alignas(16) char alternateStack[64 * 1024];

void Say(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

void SayHex(std::uintptr_t value) {
    char text[2 + 2 * sizeof value + 1];
    char* p = text + sizeof text;
    *--p = '\0';
    do {
        *--p = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value != 0);
    *--p = 'x';
    *--p = '0';
    Say(p);
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV (invalid memory access)";
    case SIGBUS:
        return "SIGBUS (bad memory access)";
    case SIGFPE:
        return "SIGFPE (arithmetic error)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    default:
        return "SIGABRT (aborted)";
    }
}

extern "C" void OnFatalSignal(int signal, siginfo_t* info, void*) {
    Say("wallpaper: fatal signal ");
    Say(SignalName(signal));
    if (signal != SIGABRT && info != nullptr && info->si_code > 0) {
        Say(" at ");
        SayHex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    }
    Say("; where it happened (resolve the +0x offsets with addr2line -Cfpe PROGRAM OFFSET):\n");
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    // SA_RESETHAND has put the default action back: the signal ends the process as it
    // would have, with its exit status and core dump.
    ::raise(signal);
}

} // namespace
#endif

void InstallCrashReport() {
#ifndef WP_SANITIZED
    // backtrace loads its unwinder on first use, which is not safe inside a handler.
    void* warm[1];
    ::backtrace(warm, 1);
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : kFatalSignals)
        ::sigaction(signal, &action, nullptr);
#endif
}

} // namespace wp
