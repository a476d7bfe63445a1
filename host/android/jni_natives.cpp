/*
 * Java calls on the registered host class land here and are handed to one shared HostCallbacks
 * sink. Registration binds the thin native functions to the class and then stores the sink in an
 * atomic pointer. Each native goes through one of three templates, chosen by whether it takes
 * text, returns text or does neither, and all three end in forward, which loads the sink and turns
 * its exceptions into Java ones. The sink runs synchronously on the Java thread that made the
 * call.
 */
#include "host/android/jni_natives.h"

#include <atomic>
#include <exception>
#include <string>

#include "host/android/jni_strings.h"

namespace {

// Not owned. The release store pairs with the acquire loads, so a Java thread that sees a new
// pointer also sees the sink as it was when published.
std::atomic<HostCallbacks*> g_sink{nullptr};

// A C++ exception must not unwind through the VM's frames: it reaches the Java caller as a
// RuntimeException instead.
void throw_to_java(JNIEnv* env, const char* what) {
    // Throwing over a pending exception is not allowed in JNI, so the earlier one stays and `what`
    // is dropped.
    if (env->ExceptionCheck()) return;
    // If the lookup fails, FindClass has left its own exception pending and the caller gets that
    // instead.
    if (jclass type = env->FindClass("java/lang/RuntimeException")) {
        env->ThrowNew(type, what);
        env->DeleteLocalRef(type);
    }
}

template <class Body>
void forward(JNIEnv* env, Body&& body) {
    // Loaded once per call, so the null check and the call use the same sink even if another
    // thread swaps it in between.
    HostCallbacks* sink = g_sink.load(std::memory_order_acquire);
    if (sink == nullptr) return;
    try {
        body(*sink);
    } catch (const std::exception& error) {
        throw_to_java(env, error.what());
    } catch (...) {
        throw_to_java(env, "native host callback failed");
    }
}

template <class Body>
jstring forward_string(JNIEnv* env, Body&& body) {
    std::string text;
    // With no sink, or when the body throws, the assignment does not happen and `text` stays
    // empty.
    forward(env, [&](HostCallbacks& sink) { text = body(sink); });
    // Creating a string with an exception pending is not allowed, and Java ignores the result of a
    // native that throws, so null is enough.
    if (env->ExceptionCheck()) return nullptr;
    return host_android::new_java_string(env, text);
}

template <class Body>
void forward_text(JNIEnv* env, jstring argument, Body&& body) {
    // Converted before the sink is looked up. A null argument arrives as "", so the sink cannot
    // tell it from an empty string.
    std::optional<std::string> text = host_android::java_string_to_utf8(env, argument);
    if (!text) return;  // the VM's OutOfMemoryError goes back to the caller
    forward(env, [&](HostCallbacks& sink) { body(sink, *text); });
}

void JNICALL resetviewscale(JNIEnv* env, jclass, jfloat banner_height_px) {
    forward(env, [=](HostCallbacks& sink) { sink.resetviewscale(banner_height_px); });
}
void JNICALL resetviewscale1(JNIEnv* env, jclass) {
    forward(env, [](HostCallbacks& sink) { sink.resetviewscale1(); });
}
void JNICALL initscale(JNIEnv* env, jclass, jstring package_name) {
    forward_text(env, package_name,
                 [](HostCallbacks& sink, const std::string& text) { sink.initscale(text); });
}
void JNICALL initscale1(JNIEnv* env, jclass, jstring applovin_id) {
    forward_text(env, applovin_id,
                 [](HostCallbacks& sink, const std::string& text) { sink.initscale1(text); });
}
jstring JNICALL initScaleVal(JNIEnv* env, jclass) {
    return forward_string(env, [](HostCallbacks& sink) { return sink.initScaleVal(); });
}
jstring JNICALL initStartApp(JNIEnv* env, jclass) {
    return forward_string(env, [](HostCallbacks& sink) { return sink.initStartApp(); });
}
void JNICALL rewardAdSuccessCallback(JNIEnv* env, jclass) {
    forward(env, [](HostCallbacks& sink) { sink.rewardAdSuccessCallback(); });
}
void JNICALL rewardAdFailedCallback(JNIEnv* env, jclass) {
    forward(env, [](HostCallbacks& sink) { sink.rewardAdFailedCallback(); });
}
void JNICALL volumeOff(JNIEnv* env, jclass) {
    forward(env, [](HostCallbacks& sink) { sink.volumeOff(); });
}
void JNICALL volumeOn(JNIEnv* env, jclass) {
    forward(env, [](HostCallbacks& sink) { sink.volumeOn(); });
}
void JNICALL saveShareCallback(JNIEnv* env, jclass) {
    forward(env, [](HostCallbacks& sink) { sink.saveShareCallback(); });
}

// JNINativeMethod's name and signature are plain char* in the desktop jni.h.
JNINativeMethod native(const char* name, const char* signature, void* function) {
    return {const_cast<char*>(name), const_cast<char*>(signature), function};
}

}  // namespace

bool register_host_natives(JNIEnv* env, const char* class_path, HostCallbacks* sink) {
    jclass target = env->FindClass(class_path);
    if (target == nullptr) {
        env->ExceptionClear();
        return false;
    }
    // The void* casts drop the function types, so nothing checks at compile time that a signature
    // fits its function: "(F)V" must stay paired with one jfloat parameter and a void return.
    // Change the Java declaration, the signature and the function together.
    const JNINativeMethod methods[] = {
        native("resetviewscale", "(F)V", reinterpret_cast<void*>(&resetviewscale)),
        native("resetviewscale1", "()V", reinterpret_cast<void*>(&resetviewscale1)),
        native("initscale", "(Ljava/lang/String;)V", reinterpret_cast<void*>(&initscale)),
        native("initscale1", "(Ljava/lang/String;)V", reinterpret_cast<void*>(&initscale1)),
        native("initScaleVal", "()Ljava/lang/String;", reinterpret_cast<void*>(&initScaleVal)),
        native("initStartApp", "()Ljava/lang/String;", reinterpret_cast<void*>(&initStartApp)),
        native("rewardAdSuccessCallback", "()V", reinterpret_cast<void*>(&rewardAdSuccessCallback)),
        native("rewardAdFailedCallback", "()V", reinterpret_cast<void*>(&rewardAdFailedCallback)),
        native("volumeOff", "()V", reinterpret_cast<void*>(&volumeOff)),
        native("volumeOn", "()V", reinterpret_cast<void*>(&volumeOn)),
        native("saveShareCallback", "()V", reinterpret_cast<void*>(&saveShareCallback)),
    };
    const jint status = env->RegisterNatives(target, methods, sizeof methods / sizeof methods[0]);
    env->DeleteLocalRef(target);
    // A name or signature that the class does not declare as native ends here with
    // NoSuchMethodError pending.
    if (status != JNI_OK) {
        env->ExceptionClear();
        return false;
    }
    // Stored last, so a failed registration leaves the earlier sink in place.
    set_host_callbacks(sink);
    return true;
}

void set_host_callbacks(HostCallbacks* sink) { g_sink.store(sink, std::memory_order_release); }

HostCallbacks* host_callbacks() { return g_sink.load(std::memory_order_acquire); }
