/*
 * Formats diagnostics to standard error: ordinary lines pass an atomic on/off flag, while frame
 * timing lines depend only on an environment variable.
 */
#include "engine/base/log.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {
std::atomic<bool> g_log_enabled{true};
}

void set_log_enabled(bool enabled) { g_log_enabled = enabled; }

void log_line(const char* tag, const char* fmt, ...) {
    if (!g_log_enabled) return;
    // Longer messages are cut to 2047 characters; vsnprintf always terminates the buffer.
    char buf[2048];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    std::fprintf(stderr, "%s: %s\n", tag, buf);
}

bool frame_log_wanted() {
    // Read once on first use, so later changes to the environment have no effect.
    static const bool wanted = std::getenv("MINDLOFT_FRAME_LOG") != nullptr;
    return wanted;
}

void note_frame_shown(const char* where) {
    if (!frame_log_wanted()) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "frame shown: %s at %.6f\n", where,
                 static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9);
}

}  // namespace engine
