#pragma once
// Text crossing JNI. The VM's own UTF functions speak "modified UTF-8" (emoji become two
// three-byte surrogates, NUL becomes two bytes), so every string goes through UTF-16 instead.

#include <jni.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host_android {

/// UTF-8 to UTF-16 code units. Each ill-formed part becomes one U+FFFD; NUL bytes are kept.
std::vector<jchar> utf8_to_utf16(std::string_view utf8);

/// UTF-16 code units to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(const jchar* units, std::size_t count);

/// A new local Java string holding `utf8`, or null with the VM's exception pending when it cannot
/// allocate one. The caller deletes the reference.
jstring new_java_string(JNIEnv* env, std::string_view utf8);

/// The text of a Java string as UTF-8; a null reference gives "". The platform copy is released
/// at once. Empty when the VM cannot lend the characters (its exception is left pending).
std::optional<std::string> java_string_to_utf8(JNIEnv* env, jstring text);

}  // namespace host_android
