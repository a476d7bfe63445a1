// Load entry of the Android app's native library.

#include <jni.h>

#include <string>

#include "build_settings.h"
#include "game/app/native_hook.h"
#include "host/android/jni_host_activity.h"
#include "host/android/jni_natives.h"

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    void* env = nullptr;
    if (vm->GetEnv(&env, JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    // Built here, on the loading thread, so the class comes from the application's class loader.
    // Never destroyed: the game may call the host until the process ends.
    auto* host = new JniHostActivity(vm, build_settings::kHostActivityClass);
    mindloft_native_init(host);
    auto* jni = static_cast<JNIEnv*>(env);
    if (!register_host_natives(jni, build_settings::kHostActivityClass,
                               mindloft_host_callbacks())) {
        // A wrong class path is a build fault: failing the load, with the reason, shows it at once.
        if (jclass error = jni->FindClass("java/lang/UnsatisfiedLinkError")) {
            const std::string message = std::string("cannot register the host natives on ") +
                                        build_settings::kHostActivityClass;
            jni->ThrowNew(error, message.c_str());
            jni->DeleteLocalRef(error);
        }
        return JNI_ERR;
    }
    return JNI_VERSION_1_6;
}
