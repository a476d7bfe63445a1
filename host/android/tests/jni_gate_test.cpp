// The whole game on the Android host activity reached through a real JVM: its link (more apps)
// and its share reach the Java host only after a grown-up passed the parents' gate, and never
// after a child's guess.

#include <gtest/gtest.h>

#include <cstdlib>
#include <jni.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "game/app/game_application.h"
#include "game/app/native_hook.h"
#include "game/bridge/parental_gate.h"
#include "game/flow/flow.h"
#include "game/levels/level_frame.h"
#include "game/levels/setting_panel.h"
#include "game/screens/main_screen.h"
#include "host/android/jni_host_activity.h"
#include "host/android/jni_strings.h"
#include "support/game_harness.h"
#include "support/gate_support.h"

namespace {

// These stay null until JvmEnvironment starts the VM. A JNIEnv belongs to one thread, so the
// helpers below must run on the thread that created the VM.
JavaVM* g_vm = nullptr;
JNIEnv* g_env = nullptr;
jclass g_host_class = nullptr;

jmethodID host_method(const char* name, const char* signature) {
    // The signature has to match the Java declaration exactly, return type included: "()V" takes
    // nothing and returns void.
    return g_env->GetStaticMethodID(g_host_class, name, signature);
}

// Turns a Java exception into a test failure without ending the helper. It is cleared first
// because the JNI calls that follow must not run with one pending.
void check_java(const char* what) {
    if (!g_env->ExceptionCheck()) return;
    g_env->ExceptionDescribe();
    g_env->ExceptionClear();
    ADD_FAILURE() << what << " threw";
}

// What the Java host recorded, as "name argument" lines.
std::vector<std::string> java_calls() {
    // Names arrive as one array and arguments one at a time by the same index, so the lines keep
    // the order of the Java list.
    std::vector<std::string> calls;
    auto names = static_cast<jobjectArray>(g_env->CallStaticObjectMethod(
        g_host_class, host_method("callNames", "()[Ljava/lang/String;")));
    check_java("callNames");
    const jsize n = names ? g_env->GetArrayLength(names) : 0;
    for (jsize i = 0; i < n; ++i) {
        auto name = static_cast<jstring>(g_env->GetObjectArrayElement(names, i));
        auto argument = static_cast<jstring>(g_env->CallStaticObjectMethod(
            g_host_class, host_method("callArgument", "(I)Ljava/lang/String;"), i));
        check_java("callArgument");
        // An unreadable name becomes "?" instead of being dropped, so the number of lines still
        // equals the number of calls.
        std::string line = host_android::java_string_to_utf8(g_env, name).value_or("?");
        const auto text = host_android::java_string_to_utf8(g_env, argument);
        // A call without an argument is its name alone, as in "showLoadingBar"; one with an
        // argument gets a space and the text after it.
        if (text && !text->empty()) line += " " + *text;
        calls.push_back(line);
        // Released inside the loop, because this thread does not return to Java, where local
        // references would be freed for it.
        g_env->DeleteLocalRef(name);
        if (argument) g_env->DeleteLocalRef(argument);
    }
    if (names) g_env->DeleteLocalRef(names);
    return calls;
}

void java_reset() {
    g_env->CallStaticVoidMethod(g_host_class, host_method("reset", "()V"));
    check_java("reset");
}

// Java answers true for these methods (the host opened the page).
void java_answers_true(const char* method) {
    // NewStringUTF expects modified UTF-8, which for plain ASCII method names is the same as
    // UTF-8.
    jstring name = g_env->NewStringUTF(method);
    g_env->CallStaticVoidMethod(g_host_class,
                                host_method("configure", "(Ljava/lang/String;ZZ)V"), name,
                                JNI_TRUE, JNI_FALSE);
    check_java("configure");
    g_env->DeleteLocalRef(name);
}

// Starts the one JVM that all tests share, before the first fixture is built, and keeps the host
// class as a global reference.
class JvmEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Repeated runs can set the environment up again, and the VM from the first round is then
        // reused.
        if (g_vm != nullptr) return;
        std::string class_path = std::string("-Djava.class.path=") + MINDLOFT_HOST_JAR;
        // The options point into class_path, which must therefore live until the VM is created.
        // The second option makes the VM check how JNI is used during the tests.
        JavaVMOption options[] = {{const_cast<char*>(class_path.c_str()), nullptr},
                                  {const_cast<char*>("-Xcheck:jni"), nullptr}};
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_6;
        args.nOptions = sizeof options / sizeof options[0];
        args.options = options;
        void* env = nullptr;
        ASSERT_EQ(JNI_CreateJavaVM(&g_vm, &env, &args), JNI_OK);
        g_env = static_cast<JNIEnv*>(env);
        jclass local = g_env->FindClass(build_settings::kHostActivityClass);
        ASSERT_NE(local, nullptr);
        g_host_class = static_cast<jclass>(g_env->NewGlobalRef(local));
        g_env->DeleteLocalRef(local);
    }
};

class JniGateTest : public test::GameTest {
protected:
    void SetUp() override {
        ASSERT_NE(g_env, nullptr);
        // The game started as the library's load entry starts it, on the Java host.
        mindloft_native_init(&host);
        ASSERT_TRUE(game_application()->on_launch());
        game.pass_splash();
        game.advance(Main_Screen::kStartLock + 0.5);
        // Forgets what the host was called with during launch, so the tests count only calls made
        // after this point.
        java_reset();
        java_answers_true("openURL");
    }

    // Built before SetUp runs but after the global environment, so g_vm is already set when the
    // constructor looks up the class.
    JniHostActivity host{g_vm, build_settings::kHostActivityClass};
};

TEST_F(JniGateTest, MoreAppsReachesTheJavaHostOnlyPastTheGate) {
    // The cast gives null when the scene's first child is some other screen, and the test then
    // stops at the assertion below.
    auto* screen = dynamic_cast<Main_Screen*>(game.scene()->children().front().get());
    ASSERT_NE(screen, nullptr);
    const engine::Vec2 at = test::Harness::screen_centre(*screen->more_apps_button());
    game.tap(at.x, at.y);
    test::guess_gate_wrong(game);
    EXPECT_TRUE(java_calls().empty()) << "a child's guess opens nothing";

    game.advance(1.1);
    game.tap(at.x, at.y);
    test::solve_gate(game);
    // Comparing the whole list also fails on a second call or on one made before openURL.
    EXPECT_EQ(java_calls(),
              std::vector<std::string>{std::string("openURL ") + build_settings::kDeveloperPage});
}

TEST_F(JniGateTest, ShareReachesTheJavaHostOnlyPastTheGate) {
    ASSERT_TRUE(flow::open_level(1, flow::Transition::Cut));
    game.steps(1);
    auto* level = dynamic_cast<LevelFrame*>(game.scene()->children().front().get());
    ASSERT_NE(level, nullptr);
    SettingPanel* panel = level->setting_panel();
    ASSERT_NE(panel, nullptr);
    // Reads the button's position at the moment of each press, since the fan's buttons may have
    // moved since the last one.
    auto press = [&](int tag) {
        const engine::Vec2 at = test::Harness::screen_centre(*panel->button(tag));
        game.tap(at.x, at.y);
    };
    // The guess comes first, so no gate has yet been solved in this test when the refusal is
    // checked.
    for (const bool grown_up : {false, true}) {
        SCOPED_TRACE(grown_up ? "solved" : "guessed");
        java_reset();
        press(101);  // the settings fan
        game.advance(0.6);
        press(104);  // share: the picture is taken, then the gate
        game.steps(3);
        // Without a gate on screen, an empty call list would prove nothing about the gate holding
        // the share back.
        ASSERT_NE(ParentalGate::current(), nullptr);
        EXPECT_TRUE(java_calls().empty());
        if (grown_up) {
            test::solve_gate(game);
            const std::vector<std::string> calls = java_calls();
            // Stops here on a wrong count, because the lines below index both entries.
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[0], "showLoadingBar");
            // rfind from position 0 tests for a prefix: the call must be sharePhoto with an
            // argument, whatever the picture's path is.
            EXPECT_EQ(calls[1].rfind("sharePhoto ", 0), 0u) << calls[1];
        } else {
            test::guess_gate_wrong(game);
            EXPECT_TRUE(java_calls().empty());
        }
        // The same button opens and closes the fan, so a fan left open would be closed by the next
        // round's first press and the share button would be out of reach.
        press(101);  // close the fan again
        game.advance(1.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // No sound card or display is needed, and none is opened.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The final 0 keeps a driver that the environment already names.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JvmEnvironment);
    const int result = RUN_ALL_TESTS();
    // The VM must outlast the tests, as each fixture's host releases its class reference through
    // it. The pointer is null when no VM was created.
    if (g_vm != nullptr) g_vm->DestroyJavaVM();
    return result;
}
