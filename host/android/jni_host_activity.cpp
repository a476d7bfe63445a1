/*
 * Carries the game's host requests to static Java methods. Each public method names its Java
 * method and hands invoke a small lambda that makes the actual call; invoke finds an environment,
 * the class and the method, runs the lambda and turns a Java exception into false. The class is
 * looked up once at construction and shared by all calls, while method ids are looked up afresh
 * each time. The members do not change after construction, so calls from several threads share
 * them without a lock.
 */
#include "host/android/jni_host_activity.h"

#include <utility>

#include "host/android/jni_strings.h"

namespace {

// The calling thread's JNI environment for one scope; attaches the thread only when it is not
// attached yet, and then detaches it again at the end of the scope.
class ScopedEnv {
public:
    // A thread already attached only lends its environment; a detached one is attached and
    // remembered as ours. With any other status, or when attaching fails, env() stays null, and
    // callers must test for that.
    explicit ScopedEnv(JavaVM* vm) : vm_(vm) {
        void* env = nullptr;
        const jint status = vm_->GetEnv(&env, JNI_VERSION_1_6);
        if (status == JNI_OK) {
            env_ = static_cast<JNIEnv*>(env);
        } else if (status == JNI_EDETACHED) {
#if defined(__ANDROID__)
            // Android's jni.h declares this out parameter as JNIEnv**, the desktop JDK's as
            // void**.
            JNIEnv* attached = nullptr;
#else
            void* attached = nullptr;
#endif
            if (vm_->AttachCurrentThread(&attached, nullptr) == JNI_OK) {
                env_ = static_cast<JNIEnv*>(attached);
                attached_ = true;
            }
        }
    }
    ~ScopedEnv() {
        // In nested scopes the inner one finds the thread attached and leaves detaching to the
        // outer one, whose environment would otherwise become invalid.
        if (attached_) vm_->DetachCurrentThread();
    }
    // A copy would detach the same thread twice.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    JNIEnv* env() const { return env_; }

private:
    JavaVM* vm_;
    JNIEnv* env_ = nullptr;
    bool attached_ = false;
};

}  // namespace

JniHostActivity::JniHostActivity(JavaVM* vm, std::string class_path)
    : vm_(vm), class_path_(std::move(class_path)) {
    ScopedEnv scoped(vm_);
    JNIEnv* env = scoped.env();
    if (env == nullptr) return;
    jclass local = env->FindClass(class_path_.c_str());
    if (local == nullptr) {
        // A failed lookup leaves an exception pending, and few JNI calls are allowed until it is
        // cleared.
        env->ExceptionClear();
        return;
    }
    // A local reference is bound to this thread and ends with its native frame; the global one
    // serves later calls from any thread.
    class_ = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
}

JniHostActivity::~JniHostActivity() {
    if (class_ == nullptr) return;
    // Deleting a global reference needs an environment too, so the destroying thread may be
    // attached for a moment.
    ScopedEnv scoped(vm_);
    if (JNIEnv* env = scoped.env()) env->DeleteGlobalRef(class_);
}

template <class Call>
bool JniHostActivity::invoke(const char* name, const char* signature, Call&& call) {
    ScopedEnv scoped(vm_);
    JNIEnv* env = scoped.env();
    if (env == nullptr) return false;
    jclass local = nullptr;
    if (class_ == nullptr) {
        // The class found here is not stored in class_: writing it from calls on different threads
        // would be a data race.
        local = env->FindClass(class_path_.c_str());
        if (local == nullptr) {
            env->ExceptionClear();
            return false;
        }
    }
    jclass target = local != nullptr ? local : class_;
    bool result = false;
    const jmethodID method = env->GetStaticMethodID(target, name, signature);
    if (method == nullptr) {
        env->ExceptionClear();
    } else {
        result = call(env, target, method);
        // After a throw the value the Java call returned is meaningless, so whatever the lambda
        // made of it is replaced by false.
        if (env->ExceptionCheck()) {
            // Describing prints the exception and its stack (the method's name included) to the
            // VM's log once, then clears it.
            env->ExceptionDescribe();
            env->ExceptionClear();
            result = false;
        }
    }
    // A thread that stays attached would otherwise hold on to one more reference after each call.
    if (local != nullptr) env->DeleteLocalRef(local);
    return result;
}

void JniHostActivity::call_void(const char* name) {
    invoke(name, "()V", [](JNIEnv* env, jclass target, jmethodID method) {
        env->CallStaticVoidMethod(target, method);
        // invoke needs a bool from the lambda; call_void ignores it.
        return false;
    });
}

bool JniHostActivity::call_boolean(const char* name) {
    return invoke(name, "()Z", [](JNIEnv* env, jclass target, jmethodID method) {
        return env->CallStaticBooleanMethod(target, method) == JNI_TRUE;
    });
}

void JniHostActivity::checkAPP() { call_void("checkAPP"); }
void JniHostActivity::BannerLoad() { call_void("BannerLoad"); }
void JniHostActivity::BannerUnLoad() { call_void("BannerUnLoad"); }
bool JniHostActivity::showApplovinFullAd() { return call_boolean("showApplovinFullAd"); }
bool JniHostActivity::showStartAppFullAd() { return call_boolean("showStartAppFullAd"); }
void JniHostActivity::Ads_No_Display() { call_void("Ads_No_Display"); }
void JniHostActivity::showExitPop() { call_void("showExitPop"); }
void JniHostActivity::showLoadingBar() { call_void("showLoadingBar"); }

std::string JniHostActivity::getLocale() {
    std::string locale;
    invoke("getLocale", "()Ljava/lang/String;",
           [&locale](JNIEnv* env, jclass target, jmethodID method) {
               auto text = static_cast<jstring>(env->CallStaticObjectMethod(target, method));
               // The exception stays pending on purpose: invoke logs and clears it once the lambda
               // returns.
               if (env->ExceptionCheck()) return false;
               if (auto utf8 = host_android::java_string_to_utf8(env, text)) locale = *utf8;
               if (text != nullptr) env->DeleteLocalRef(text);
               return false;
           });
    // The text leaves the lambda through the captured string, so a missing method or a throw
    // simply gives "".
    return locale;
}

bool JniHostActivity::openURL(const std::string& url) {
    return invoke("openURL", "(Ljava/lang/String;)Z",
                  [&url](JNIEnv* env, jclass target, jmethodID method) {
                      jstring text = host_android::new_java_string(env, url);
                      if (text == nullptr) {
                          // Cleared here, so invoke finds nothing pending and logs nothing; the
                          // caller just sees false.
                          env->ExceptionClear();
                          return false;
                      }
                      const bool opened =
                          env->CallStaticBooleanMethod(target, method, text) == JNI_TRUE;
                      // DeleteLocalRef is one of the calls JNI permits with an exception pending,
                      // so a throw from openURL still reaches invoke's check.
                      env->DeleteLocalRef(text);
                      return opened;
                  });
}

void JniHostActivity::sharePhoto(const std::string& path) {
    invoke("sharePhoto", "(Ljava/lang/String;)V",
           [&path](JNIEnv* env, jclass target, jmethodID method) {
               jstring text = host_android::new_java_string(env, path);
               if (text == nullptr) {
                   // Out of memory in the VM: the share is skipped like an unreachable method.
                   env->ExceptionClear();
                   return false;
               }
               env->CallStaticVoidMethod(target, method, text);
               env->DeleteLocalRef(text);
               return false;
           });
}
