#pragma once
// One-line diagnostics on standard error, tagged by subsystem.

#include <cstdarg>

namespace engine {

/// Writes one line "tag: message" to stderr (printf-style formatting).
void log_line(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

/// Silences or restores all log output (tests that provoke errors on purpose use it).
void set_log_enabled(bool enabled);

/// True when MINDLOFT_FRAME_LOG is set in the environment: the window benchmarks want to know
/// when frames are shown (start-up, frames per second).
bool frame_log_wanted();
/// Then writes to standard error "frame shown: <where> at <seconds>", seconds on the system's
/// monotonic clock.
void note_frame_shown(const char* where);

}  // namespace engine
