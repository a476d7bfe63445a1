#include "engine/base/log.h"

#include <atomic>
#include <cstdio>

namespace engine {

namespace {
std::atomic<bool> g_log_enabled{true};
}

void set_log_enabled(bool enabled) { g_log_enabled = enabled; }

void log_line(const char* tag, const char* fmt, ...) {
    if (!g_log_enabled) return;
    char buf[2048];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    std::fprintf(stderr, "%s: %s\n", tag, buf);
}

}  // namespace engine
