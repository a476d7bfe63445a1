// The Android host glue against a real JVM: our Java host class records the static calls it gets
// and calls the natives back, from the calling thread or a Java thread of its own.

#include <gtest/gtest.h>
#include <jni.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "game/app/native_hook.h"
#include "host/android/jni_host_activity.h"
#include "host/android/jni_natives.h"

namespace {

// Filled in once by JvmEnvironment::SetUp and kept until main destroys the VM. A non-null value
// also tells a repeated SetUp that the VM is already running.
JavaVM* g_vm = nullptr;
JNIEnv* g_env = nullptr;  // the main thread's, which created the VM
// A global reference, so it stays usable after the local one from FindClass is deleted and does
// not belong to one thread or frame.
jclass g_host_class = nullptr;
std::thread::id g_main_thread;

// A u8 literal holds char8_t units, which do not convert to std::string by themselves. The
// iterator copy turns each unit into a char and leaves the bytes as they are.
std::string utf8(std::u8string_view text) { return {text.begin(), text.end()}; }

// One text in both encodings, covering each UTF-8 length: G takes one byte, ü two, ✓ three and the
// balloon four. The balloon is also a surrogate pair in UTF-16, so a conversion through JNI's
// modified UTF-8, which writes each surrogate separately, would not compare equal.
const std::u16string kGreeting16 = u"Grüße ✓ 🎈";
const std::string kGreeting = utf8(u8"Grüße ✓ 🎈");

// One call as a sink received it. Only initscale and initscale1 fill in text, and only
// resetviewscale passes a value; elsewhere they keep their defaults.
struct Event {
    std::string name;
    std::string text;
    float value = 0.0f;
    std::thread::id thread;
};

// Plays the game's side of the callbacks: it logs each call in order of arrival and answers the
// two string queries with fixed texts. Distinct answers per instance let a test tell which sink
// served a call.
class RecordingSink : public HostCallbacks {
public:
    RecordingSink(std::string scale_val, std::string start_app)
        : scale_val_(std::move(scale_val)), start_app_(std::move(start_app)) {}

    // Returns a copy made under the lock, so a test can walk the list without holding the mutex.
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

    void resetviewscale(float banner_height_px) override {
        add("resetviewscale", {}, banner_height_px);
    }
    void resetviewscale1() override { add("resetviewscale1"); }
    void initscale(const std::string& package_name) override { add("initscale", package_name); }
    void initscale1(const std::string& applovin_id) override { add("initscale1", applovin_id); }
    std::string initScaleVal() override {
        add("initScaleVal");
        return scale_val_;
    }
    std::string initStartApp() override {
        add("initStartApp");
        return start_app_;
    }
    void rewardAdSuccessCallback() override { add("rewardAdSuccessCallback"); }
    void rewardAdFailedCallback() override { add("rewardAdFailedCallback"); }
    void volumeOff() override { add("volumeOff"); }
    void volumeOn() override { add("volumeOn"); }
    void saveShareCallback() override { add("saveShareCallback"); }

private:
    // Runs on the thread that made the callback, so the id stored here is the one the threading
    // tests compare with g_main_thread.
    void add(std::string name, std::string text = {}, float value = 0.0f) {
        std::lock_guard lock(mutex_);
        events_.push_back({std::move(name), std::move(text), value, std::this_thread::get_id()});
    }

    // Guards events_, since callbacks can come from a Java thread while the test thread reads. The
    // two answer strings need no lock because they do not change after construction.
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::string scale_val_;
    std::string start_app_;
};

// The sink that the fixture installs before each test. Its first answer is the non-ASCII greeting,
// so strings returned to Java are checked for encoding as well as those received from it.
RecordingSink g_sink(kGreeting, "204817365");

// What the load entry hands over, seen from the game's side of the hook.
RecordingSink g_loaded_sink("loaded-scale-val", "loaded-start-app");
// Written by mindloft_native_init near the end of the file, as is the counter below. The fixture
// does not reset either of them.
HostActivity* g_loaded_host = nullptr;
int g_native_init_calls = 0;

// Frees the local references a test block makes on the main thread, which never returns to Java.
class LocalFrame {
public:
    // Asks for room for at least 64 local references. References made from here on belong to this
    // frame until the destructor pops it.
    LocalFrame() { g_env->PushLocalFrame(64); }
    // Passing nullptr carries no reference out of the frame. A jobject made inside a block is
    // therefore invalid afterwards, which is why the helpers below return C++ strings and not Java
    // ones.
    ~LocalFrame() { g_env->PopLocalFrame(nullptr); }
    // A copy would pop a second frame that it never pushed.
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;
};

// Every call into Java from the test checks for an exception at once, as JNI requires.
void check_java(const char* what) {
    // The exception is printed and cleared because most JNI calls are not allowed while one is
    // pending. The failure recorded is not fatal, so the caller goes on and has to cope with a
    // null result.
    if (!g_env->ExceptionCheck()) return;
    g_env->ExceptionDescribe();
    g_env->ExceptionClear();
    ADD_FAILURE() << what << " threw";
}

// The signature includes the return type, and both strings must match the Java class exactly: a
// mismatch gives a null id and leaves NoSuchMethodError pending.
jmethodID host_method(const char* name, const char* signature) {
    return g_env->GetStaticMethodID(g_host_class, name, signature);
}

// NewString takes counted UTF-16 units, so embedded zeros and lone surrogates arrive unchanged.
// The result is a local reference that belongs to the caller's frame.
jstring java_string(std::u16string_view text) {
    static_assert(sizeof(jchar) == sizeof(char16_t));
    std::vector<jchar> units(text.begin(), text.end());
    // An empty vector may have a null data pointer. This gives NewString a valid address to go
    // with the length of zero.
    static const jchar kEmpty = 0;
    return g_env->NewString(units.empty() ? &kEmpty : units.data(),
                            static_cast<jsize>(units.size()));
}

// Null turns into the visible text <null>, so an expectation can tell it from an empty string. The
// units from GetStringChars need not be zero-terminated, so the length is fetched separately.
std::u16string text_of(jstring text) {
    if (text == nullptr) return u"<null>";
    const jsize length = g_env->GetStringLength(text);
    const jchar* units = g_env->GetStringChars(text, nullptr);
    std::u16string out(units, units + length);
    g_env->ReleaseStringChars(text, units);
    return out;
}

std::vector<std::u16string> texts_of(jobjectArray array) {
    std::vector<std::u16string> out;
    for (jsize i = 0; i < g_env->GetArrayLength(array); ++i) {
        auto element = static_cast<jstring>(g_env->GetObjectArrayElement(array, i));
        out.push_back(text_of(element));
        // Freed inside the loop so that long arrays do not pile up references: the threading test
        // reads 201 names through a frame that asked for 64.
        g_env->DeleteLocalRef(element);
    }
    return out;
}

// The calls the Java host has recorded since the last java_reset, oldest first.
std::vector<std::u16string> java_call_names() {
    LocalFrame frame;
    auto names = static_cast<jobjectArray>(g_env->CallStaticObjectMethod(
        g_host_class, host_method("callNames", "()[Ljava/lang/String;")));
    check_java("callNames");
    return names != nullptr ? texts_of(names) : std::vector<std::u16string>{};
}

// The index counts from zero over the same recorded calls as java_call_names. A call that carried
// no text reads as <null>.
std::u16string java_call_argument(int index) {
    LocalFrame frame;
    auto argument = static_cast<jstring>(g_env->CallStaticObjectMethod(
        g_host_class, host_method("callArgument", "(I)Ljava/lang/String;"), index));
    check_java("callArgument");
    return text_of(argument);
}

// Sets what the named Java method does from now on: return `result` if it is boolean, or throw.
// The name is widened one char at a time, which is right only for ASCII. A name starting with
// "partial:" addresses the partial host class instead.
void java_configure(const char* method, bool result, bool throw_exception) {
    LocalFrame frame;
    g_env->CallStaticVoidMethod(g_host_class, host_method("configure", "(Ljava/lang/String;ZZ)V"),
                                java_string(std::u16string(method, method + std::strlen(method))),
                                static_cast<jboolean>(result),
                                static_cast<jboolean>(throw_exception));
    check_java("configure");
}

// What the Java host's getLocale returns from now on; null for nullptr.
void java_configure_locale(const std::u16string* locale) {
    LocalFrame frame;
    g_env->CallStaticVoidMethod(g_host_class,
                                host_method("configureLocale", "(Ljava/lang/String;)V"),
                                locale != nullptr ? java_string(*locale) : nullptr);
    check_java("configureLocale");
}

// The Java host keeps its records and settings in static state that outlives a test, so they must
// be dropped explicitly. No LocalFrame is needed, since neither call creates a local reference.
void java_reset() {
    g_env->CallStaticVoidMethod(g_host_class, host_method("reset", "()V"));
    check_java("reset");
}

// Runs the Java helper `helper` (callNatives or callNativesFromThread); null arguments stay null.
std::vector<std::u16string> java_call_natives(const char* helper, float banner_height,
                                              const std::u16string* package_name,
                                              const std::u16string* applovin_id) {
    LocalFrame frame;
    jstring package = package_name != nullptr ? java_string(*package_name) : nullptr;
    jstring key = applovin_id != nullptr ? java_string(*applovin_id) : nullptr;
    auto answer = static_cast<jobjectArray>(g_env->CallStaticObjectMethod(
        g_host_class,
        host_method(helper, "(FLjava/lang/String;Ljava/lang/String;)[Ljava/lang/String;"),
        banner_height, package, key));
    check_java(helper);
    // After an exception the array is null. The empty answer makes the caller's comparison fail
    // without reading that null array.
    if (answer == nullptr) return {};
    return texts_of(answer);
}

// One HostActivity method with its arguments already bound, so the tests can loop over the whole
// interface.
struct HostCall {
    const char* name;
    // When this is false, `call` yields a constant false that says nothing about the Java side.
    bool returns_boolean;
    std::function<bool(HostActivity&)> call;
};

// The comma expressions run a void method and then yield false. The tests expect Java to record
// the calls in this same order, so an entry's position is also its index for java_call_argument.
// The text from getLocale is dropped here and checked in a test of its own.
const std::vector<HostCall> kHostCalls = {
    {"checkAPP", false, [](HostActivity& h) { return h.checkAPP(), false; }},
    {"BannerLoad", false, [](HostActivity& h) { return h.BannerLoad(), false; }},
    {"BannerUnLoad", false, [](HostActivity& h) { return h.BannerUnLoad(), false; }},
    {"showApplovinFullAd", true, [](HostActivity& h) { return h.showApplovinFullAd(); }},
    {"showStartAppFullAd", true, [](HostActivity& h) { return h.showStartAppFullAd(); }},
    {"Ads_No_Display", false, [](HostActivity& h) { return h.Ads_No_Display(), false; }},
    {"showExitPop", false, [](HostActivity& h) { return h.showExitPop(), false; }},
    {"showLoadingBar", false, [](HostActivity& h) { return h.showLoadingBar(), false; }},
    {"sharePhoto", false,
     [](HostActivity& h) { return h.sharePhoto("/data/files/Saved_Image.png"), false; }},
    {"getLocale", false, [](HostActivity& h) { return h.getLocale(), false; }},
    {"openURL", true, [](HostActivity& h) { return h.openURL("https://example.org/dev?id=1"); }},
};

// The order in which the Java helpers call the natives. Tests pick events by position: 0 carries
// the banner height, 2 the package name and 3 the other id, so a change of order on the Java side
// has to be followed here and in those indexes.
const std::vector<std::string> kNativeOrder = {"resetviewscale",
                                               "resetviewscale1",
                                               "initscale",
                                               "initscale1",
                                               "initScaleVal",
                                               "initStartApp",
                                               "rewardAdSuccessCallback",
                                               "rewardAdFailedCallback",
                                               "volumeOff",
                                               "volumeOn",
                                               "saveShareCallback"};

std::vector<std::string> names_of(const std::vector<Event>& events) {
    std::vector<std::string> names;
    for (const Event& event : events) names.push_back(event.name);
    return names;
}

// Starts the VM and binds the natives before the first test. There is no TearDown, because the VM
// has to survive repeated runs; main ends it.
class JvmEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (g_vm != nullptr) return;  // one VM per process, even across --gtest_repeat
        // Must stay alive until JNI_CreateJavaVM returns, because the first option points into its
        // buffer.
        std::string class_path = std::string("-Djava.class.path=") + MINDLOFT_HOST_JAR;
        JavaVMOption options[] = {
            {const_cast<char*>(class_path.c_str()), nullptr},
            {const_cast<char*>("-Xcheck:jni"), nullptr},  // JNI misuse fails loudly
            {const_cast<char*>("-Xmx16m"), nullptr},      // small, so leaked references show
        };
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_6;
        args.nOptions = sizeof options / sizeof options[0];
        args.options = options;
        // An option the VM does not know then makes creation fail rather than being dropped
        // silently.
        args.ignoreUnrecognized = JNI_FALSE;
        void* env = nullptr;
        // If this fails, g_env stays null and the fixture's SetUp stops each test before its body
        // runs.
        ASSERT_EQ(JNI_CreateJavaVM(&g_vm, &env, &args), JNI_OK);
        g_env = static_cast<JNIEnv*>(env);
        g_main_thread = std::this_thread::get_id();
        jclass local = g_env->FindClass(build_settings::kHostActivityClass);
        ASSERT_NE(local, nullptr) << "host class missing from " << MINDLOFT_HOST_JAR;
        g_host_class = static_cast<jclass>(g_env->NewGlobalRef(local));
        g_env->DeleteLocalRef(local);
        // Binds the natives to the Java class and installs g_sink as the receiver of their calls.
        ASSERT_TRUE(register_host_natives(g_env, build_settings::kHostActivityClass, &g_sink));
    }
};

// Gives each test an empty Java record, empty sinks and g_sink as the receiver, whatever the
// previous test configured.
class JniTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so nothing below is called
        // through a null environment.
        ASSERT_NE(g_env, nullptr);
        java_reset();
        g_sink.clear();
        g_loaded_sink.clear();
        // Needed because tests install sinks of their own, and one of them ends with none
        // installed.
        set_host_callbacks(&g_sink);
    }
    // A pending exception would otherwise surface in the next test's first JNI call. It is cleared
    // here and counted against the test that left it.
    void TearDown() override {
        if (g_env != nullptr && g_env->ExceptionCheck()) {
            g_env->ExceptionDescribe();
            g_env->ExceptionClear();
            ADD_FAILURE() << "a Java exception was left pending";
        }
    }
};

using JniHostActivityTest = JniTest;
using JniNativesTest = JniTest;
using JniOnLoadTest = JniTest;

TEST_F(JniHostActivityTest, EachMethodReachesJavaAndReturnsItsResult) {
    JniHostActivity host(g_vm, build_settings::kHostActivityClass);
    // Both values are tried, so a method that always returned the same constant would fail one of
    // the rounds.
    for (const bool configured : {true, false}) {
        SCOPED_TRACE(configured);
        java_reset();
        for (const HostCall& c : kHostCalls) java_configure(c.name, configured, false);
        std::vector<std::u16string> expected;
        for (const HostCall& c : kHostCalls) {
            SCOPED_TRACE(c.name);
            const bool result = c.call(host);
            // Checked after each call, so that a leftover exception is pinned on the method that
            // caused it.
            ASSERT_FALSE(g_env->ExceptionCheck());
            if (c.returns_boolean) {
                EXPECT_EQ(result, configured);
            }
            // This is the iterator-pair constructor of u16string, which widens the ASCII name unit
            // by unit.
            expected.emplace_back(c.name, c.name + std::strlen(c.name));
        }
        EXPECT_EQ(java_call_names(), expected);
        for (int i = 0; i < static_cast<int>(kHostCalls.size()); ++i) {
            const std::string_view name = kHostCalls[i].name;
            // Only sharePhoto, at index 8, and openURL, at index 10, pass text. The others must
            // show <null>, which also proves that an argument was recorded with its own call.
            const std::u16string argument = name == "sharePhoto" ? u"/data/files/Saved_Image.png"
                                            : name == "openURL"  ? u"https://example.org/dev?id=1"
                                                                 : u"<null>";
            EXPECT_EQ(java_call_argument(i), argument) << kHostCalls[i].name;
        }
    }
}

TEST_F(JniHostActivityTest, SharedPathArrivesAsTheSameText) {
    struct Case {
        std::string path;
        std::u16string expected;
    };
    // The explicit length of 3 keeps the embedded zero, where a plain literal would end at "a". E2
    // 9C is the start of a valid three-byte sequence cut short, so it counts as one broken part.
    // ED A0 would begin an encoded surrogate and F4 90 a value above U+10FFFF; neither pair can
    // start a character, so each byte there is replaced on its own, giving three and four marks.
    const Case cases[] = {
        {kGreeting, kGreeting16},
        {"", u""},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        // Ill-formed input: one replacement character per broken part, the rest kept.
        {"\xFFok", u"\uFFFDok"},
        {"end\xE2\x9C", u"end\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80!", u"\uFFFD\uFFFD\uFFFD\uFFFD!"},
    };
    JniHostActivity host(g_vm, build_settings::kHostActivityClass);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        host.sharePhoto(cases[i].path);
        // SetUp emptied the record and each round adds one call, so case i is also recorded call
        // i.
        EXPECT_EQ(java_call_argument(i), cases[i].expected) << "case " << i;
    }
    EXPECT_EQ(java_call_names().size(), std::size(cases));
}

TEST_F(JniHostActivityTest, TheSystemsLanguagesArriveAsTextAndNothingWhenUnknown) {
    JniHostActivity host(g_vm, build_settings::kHostActivityClass);
    const std::u16string tags[] = {u"it-IT", u"sr-Latn-RS:en-GB", u""};
    for (const std::u16string& tag : tags) {
        java_configure_locale(&tag);
        // The tags are plain ASCII, so narrowing each UTF-16 unit to a char loses nothing.
        EXPECT_EQ(host.getLocale(), std::string(tag.begin(), tag.end()));
    }
    // A null string, a thrown exception and a missing class must all come out as the same empty
    // text.
    java_configure_locale(nullptr);
    EXPECT_EQ(host.getLocale(), "");
    java_configure("getLocale", false, true);
    EXPECT_EQ(host.getLocale(), "") << "a throwing host counts as unknown";
    ASSERT_FALSE(g_env->ExceptionCheck());
    JniHostActivity nowhere(g_vm, "com/mindloftstudio/kids/puzzlegame/NoSuchActivity");
    EXPECT_EQ(nowhere.getLocale(), "");
}

TEST_F(JniHostActivityTest, MissingClassOrMethodIsSkippedAndCountsFalse) {
    JniHostActivity nowhere(g_vm, "com/mindloftstudio/kids/puzzlegame/NoSuchActivity");
    for (const HostCall& c : kHostCalls) {
        SCOPED_TRACE(c.name);
        // For the void methods this holds by construction of the wrapper. What counts for them is
        // that no exception is left pending by the failed lookup.
        EXPECT_FALSE(c.call(nowhere));
        ASSERT_FALSE(g_env->ExceptionCheck());
    }
    EXPECT_TRUE(java_call_names().empty());

    // Present: checkAPP, showStartAppFullAd. Wrong return type: showApplovinFullAd. Not static:
    // sharePhoto. The rest are missing.
    java_configure("partial:showStartAppFullAd", true, false);
    // Java is told to answer true for both methods, so a false from showApplovinFullAd can only
    // come from the lookup that did not match its return type.
    java_configure("partial:showApplovinFullAd", true, false);
    JniHostActivity partial(g_vm, MINDLOFT_PARTIAL_HOST_CLASS);
    for (const HostCall& c : kHostCalls) {
        SCOPED_TRACE(c.name);
        const bool result = c.call(partial);
        ASSERT_FALSE(g_env->ExceptionCheck());
        EXPECT_EQ(result, std::string_view(c.name) == "showStartAppFullAd");
    }
    EXPECT_EQ(java_call_names(),
              (std::vector<std::u16string>{u"partial:checkAPP", u"partial:showStartAppFullAd"}));
}

// Results are set to true together with the throw where a boolean is expected, so the false seen
// here comes from the exception and not from Java's answer.
TEST_F(JniHostActivityTest, JavaExceptionIsClearedAndCountsFalse) {
    JniHostActivity host(g_vm, build_settings::kHostActivityClass);
    java_configure("showApplovinFullAd", true, true);
    java_configure("checkAPP", false, true);
    java_configure("sharePhoto", false, true);
    EXPECT_FALSE(host.showApplovinFullAd());
    ASSERT_FALSE(g_env->ExceptionCheck());
    host.checkAPP();
    ASSERT_FALSE(g_env->ExceptionCheck());
    host.sharePhoto(kGreeting);
    ASSERT_FALSE(g_env->ExceptionCheck());

    // The same host object must work again once Java stops throwing. The calls that threw were
    // recorded too, which is why four names are expected.
    java_configure("showApplovinFullAd", true, false);
    EXPECT_TRUE(host.showApplovinFullAd());
    EXPECT_EQ(java_call_names(),
              (std::vector<std::u16string>{u"showApplovinFullAd", u"checkAPP", u"sharePhoto",
                                           u"showApplovinFullAd"}));
}

TEST_F(JniHostActivityTest, NativeThreadsAreAttachedOnlyForTheCall) {
    JniHostActivity host(g_vm, build_settings::kHostActivityClass);
    java_configure("showApplovinFullAd", true, false);

    host.checkAPP();
    void* env = nullptr;
    // The main thread was attached before the call, so the call must leave it attached. Only a
    // thread that the call attached itself may be detached afterwards.
    EXPECT_EQ(g_vm->GetEnv(&env, JNI_VERSION_1_6), JNI_OK) << "the VM's own thread was detached";

    constexpr int kThreads = 4;
    constexpr int kCallsEach = 25;
    std::atomic<int> shown{0};
    std::atomic<int> detached_before{0};
    std::atomic<int> detached_after{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The lambda captures the counters and the host by reference, so the threads have to be
        // joined before this scope ends.
        threads.emplace_back([&] {
            void* unused = nullptr;
            // GetEnv only reports the state and attaches nothing. Asking before and after the loop
            // shows that each thread is as detached at the end as it was at the start.
            if (g_vm->GetEnv(&unused, JNI_VERSION_1_6) == JNI_EDETACHED) ++detached_before;
            for (int i = 0; i < kCallsEach; ++i) {
                host.checkAPP();
                if (host.showApplovinFullAd()) ++shown;
            }
            if (g_vm->GetEnv(&unused, JNI_VERSION_1_6) == JNI_EDETACHED) ++detached_after;
        });
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(detached_before, kThreads);
    EXPECT_EQ(detached_after, kThreads);
    EXPECT_EQ(shown, kThreads * kCallsEach);
    // One call from the main thread plus two in each round: 1 + 2 * 4 * 25 = 201.
    EXPECT_EQ(java_call_names().size(), 1u + 2u * kThreads * kCallsEach);
}

TEST_F(JniHostActivityTest, CallsReleaseTheirLocalReferences) {
    // The main thread never returns to Java, so a path string left referenced after each call
    // would stay reachable: 48 paths of 1 MB do not fit the 16 MB heap.
    JniHostActivity host(g_vm, build_settings::kHostActivityClass);
    const std::string path(1 << 20, 'p');
    for (int i = 0; i < 48; ++i) {
        host.sharePhoto(path);
        ASSERT_FALSE(g_env->ExceptionCheck());
        ASSERT_EQ(java_call_names().size(), 1u) << "call " << i << " did not arrive";
        // Also drops the Java host's own record of the path, which would otherwise keep the string
        // alive and fill the heap without any leaked reference.
        java_reset();
    }
}

TEST_F(JniNativesTest, EachNativeReachesTheSinkWithItsValues) {
    struct Case {
        float banner_height;
        const std::u16string* package_name;
        const std::u16string* applovin_id;
        std::string expected_package;
        std::string expected_id;
    };
    const std::u16string package = u"com.mindloftstudio.kids.puzzlegame";
    const std::u16string key = u"PtYgjmUhBel31iEl2h-_";
    // Split into two literals because b is a hex digit and would be read as part of the escape.
    // The expected UTF-8 text below is split for the same reason.
    const std::u16string lone_surrogate =
        u"a\xD800"
        u"b";
    // The heights are exactly representable as floats, so they can be compared for equality. Null
    // strings must reach the sink as empty ones, and the lone surrogate as the three bytes of
    // U+FFFD.
    const Case cases[] = {
        {50.0f, &package, &key, "com.mindloftstudio.kids.puzzlegame", "PtYgjmUhBel31iEl2h-_"},
        {0.0f, &kGreeting16, &kGreeting16, kGreeting, kGreeting},
        {-1.5f, nullptr, nullptr, "", ""},
        {1e6f, &lone_surrogate, &package,
         "a\xEF\xBF\xBD"
         "b",
         "com.mindloftstudio.kids.puzzlegame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected_package);
        g_sink.clear();
        const auto answer =
            java_call_natives("callNatives", c.banner_height, c.package_name, c.applovin_id);
        ASSERT_FALSE(g_env->ExceptionCheck());
        // The helper returns what the two string natives answered: initScaleVal first, then
        // initStartApp.
        EXPECT_EQ(answer, (std::vector<std::u16string>{kGreeting16, u"204817365"}));
        const std::vector<Event> events = g_sink.events();
        // Fatal on a mismatch, because the lines below index into the list.
        ASSERT_EQ(names_of(events), kNativeOrder);
        EXPECT_EQ(events[0].value, c.banner_height);
        EXPECT_EQ(events[2].text, c.expected_package);
        EXPECT_EQ(events[3].text, c.expected_id);
        for (const Event& event : events) EXPECT_EQ(event.thread, g_main_thread) << event.name;
    }
}

TEST_F(JniNativesTest, CallsFromAnotherJavaThreadArriveOnThatThread) {
    const auto answer =
        java_call_natives("callNativesFromThread", 96.0f, &kGreeting16, &kGreeting16);
    ASSERT_FALSE(g_env->ExceptionCheck());
    EXPECT_EQ(answer, (std::vector<std::u16string>{kGreeting16, u"204817365"}));
    const std::vector<Event> events = g_sink.events();
    ASSERT_EQ(names_of(events), kNativeOrder);
    EXPECT_EQ(events[0].value, 96.0f);
    EXPECT_EQ(events[2].text, kGreeting);
    // The native runs on the Java thread that called it and is not passed over to the main thread.
    // The loop below checks that all events share that one thread.
    EXPECT_NE(events[0].thread, g_main_thread);
    for (const Event& event : events) EXPECT_EQ(event.thread, events[0].thread) << event.name;
}

TEST_F(JniNativesTest, SinkCanBeSwappedOrDropped) {
    RecordingSink other("other-scale-val", "other-start-app");
    set_host_callbacks(&other);
    EXPECT_EQ(host_callbacks(), &other);
    EXPECT_EQ(java_call_natives("callNatives", 1.0f, nullptr, nullptr),
              (std::vector<std::u16string>{u"other-scale-val", u"other-start-app"}));
    EXPECT_EQ(names_of(other.events()), kNativeOrder);

    set_host_callbacks(nullptr);
    // With no sink installed, the string natives must answer empty strings. A null would show up
    // as <null> and fail.
    EXPECT_EQ(java_call_natives("callNatives", 1.0f, &kGreeting16, nullptr),
              (std::vector<std::u16string>{u"", u""}));
    ASSERT_FALSE(g_env->ExceptionCheck());
    // Still the count from the first round, so the dropped sink received nothing more.
    EXPECT_EQ(other.events().size(), kNativeOrder.size());
    EXPECT_TRUE(g_sink.events().empty());
}

TEST_F(JniNativesTest, FailedRegistrationLeavesEverythingAsItWas) {
    RecordingSink other("other-scale-val", "other-start-app");
    EXPECT_FALSE(
        register_host_natives(g_env, "com/mindloftstudio/kids/puzzlegame/NoSuchActivity", &other));
    ASSERT_FALSE(g_env->ExceptionCheck());
    // This class declares only one of the natives.
    EXPECT_FALSE(register_host_natives(g_env, MINDLOFT_PARTIAL_HOST_CLASS, &other));
    ASSERT_FALSE(g_env->ExceptionCheck());
    // Neither failed attempt may install `other`. The calls below show that the earlier binding of
    // the real class still works too.
    EXPECT_EQ(host_callbacks(), &g_sink);

    java_call_natives("callNatives", 2.0f, nullptr, nullptr);
    EXPECT_EQ(names_of(g_sink.events()), kNativeOrder);
    EXPECT_TRUE(other.events().empty());
}

// Fails in one void callback and in one that returns a string, since the second must also give
// Java a result while an exception is pending.
class ThrowingSink : public RecordingSink {
public:
    ThrowingSink() : RecordingSink("", "") {}
    void volumeOn() override { throw std::runtime_error("mixer is gone"); }
    std::string initScaleVal() override { throw std::runtime_error("no key"); }
};

TEST_F(JniNativesTest, SinkFailureReachesJavaAsRuntimeException) {
    ThrowingSink sink;
    set_host_callbacks(&sink);
    LocalFrame frame;
    jclass runtime_exception = g_env->FindClass("java/lang/RuntimeException");
    // Looked up before the natives run, because GetMethodID must not be called with an exception
    // pending.
    jmethodID message = g_env->GetMethodID(runtime_exception, "getMessage", "()Ljava/lang/String;");

    // Not followed by check_java, since the exception is the expected outcome and has to be
    // fetched for inspection.
    g_env->CallStaticVoidMethod(g_host_class, host_method("volumeOn", "()V"));
    jthrowable thrown = g_env->ExceptionOccurred();
    ASSERT_NE(thrown, nullptr);
    // Must come before the calls below, which JNI forbids while an exception is pending. `thrown`
    // stays valid because it is a local reference of its own.
    g_env->ExceptionClear();
    EXPECT_TRUE(g_env->IsInstanceOf(thrown, runtime_exception));
    auto text = static_cast<jstring>(g_env->CallObjectMethod(thrown, message));
    check_java("getMessage");
    EXPECT_EQ(text_of(text), u"mixer is gone");

    jobject result = g_env->CallStaticObjectMethod(
        g_host_class, host_method("initScaleVal", "()Ljava/lang/String;"));
    thrown = g_env->ExceptionOccurred();
    ASSERT_NE(thrown, nullptr);
    g_env->ExceptionClear();
    EXPECT_EQ(result, nullptr);
    text = static_cast<jstring>(g_env->CallObjectMethod(thrown, message));
    check_java("getMessage");
    EXPECT_EQ(text_of(text), u"no key");
}

TEST_F(JniOnLoadTest, LoadingTheLibraryHooksTheGameIn) {
    {
        LocalFrame frame;
        // The empty u"" literal in front of the macro joins with its narrow literal and makes the
        // whole path UTF-16.
        g_env->CallStaticVoidMethod(g_host_class,
                                    host_method("loadLibrary", "(Ljava/lang/String;)V"),
                                    java_string(u"" MINDLOFT_ONLOAD_PROBE));
        ASSERT_FALSE(g_env->ExceptionCheck());
    }
    EXPECT_EQ(g_native_init_calls, 1);
    ASSERT_NE(g_loaded_host, nullptr);

    // The library's own natives now serve the class and report to the game's sink.
    EXPECT_EQ(java_call_natives("callNatives", 3.0f, &kGreeting16, nullptr),
              (std::vector<std::u16string>{u"loaded-scale-val", u"loaded-start-app"}));
    const std::vector<Event> events = g_loaded_sink.events();
    ASSERT_EQ(names_of(events), kNativeOrder);
    EXPECT_EQ(events[2].text, kGreeting);
    // g_sink stays empty although SetUp installed it, so the calls really went through the
    // library's natives.
    EXPECT_TRUE(g_sink.events().empty());

    java_configure("showApplovinFullAd", true, false);
    // The pointer handed to the hook is used after loading has finished, so the host must live
    // longer than that call.
    EXPECT_TRUE(g_loaded_host->showApplovinFullAd());
    g_loaded_host->sharePhoto(kGreeting);
    EXPECT_EQ(java_call_names(),
              (std::vector<std::u16string>{u"showApplovinFullAd", u"sharePhoto"}));
    EXPECT_EQ(java_call_argument(1), kGreeting16);

    // Back to this program's natives for the tests that follow in the same process.
    ASSERT_TRUE(register_host_natives(g_env, build_settings::kHostActivityClass, &g_sink));
}

}  // namespace

// Defined outside the anonymous namespace so that it has external linkage for the load entry. It
// only keeps the pointer and counts the call; ownership is not taken.
void mindloft_native_init(HostActivity* host) {
    g_loaded_host = host;
    ++g_native_init_calls;
}

// Points at an object with static storage, so the pointer stays valid for as long as the natives
// may use it.
HostCallbacks* mindloft_host_callbacks() { return &g_loaded_sink; }

// gtest takes ownership of the environment passed to it, so it is not deleted here.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JvmEnvironment);
    const int result = RUN_ALL_TESTS();
    // Once, at the very end: a VM cannot be created again in the same process.
    if (g_vm != nullptr) g_vm->DestroyJavaVM();
    return result;
}
