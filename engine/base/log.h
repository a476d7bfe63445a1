#pragma once
// One-line diagnostics on standard error, tagged by subsystem.

#include <cstdarg>

namespace engine {

/// Writes one line "tag: message" to stderr (printf-style formatting).
void log_line(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

/// Silences or restores all log output (tests that provoke errors on purpose use it).
void set_log_enabled(bool enabled);

}  // namespace engine
