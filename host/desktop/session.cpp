/*
 * Drives one run of the game from within its frame loop: it queues input from a replay, a solver
 * or a random player, and notes scenes, results, sounds, screenshots and a status line. prepare
 * opens the outputs and installs seeds and observers, start follows the application's launch
 * handler, and finish closes the files and writes the report; they are called in that order. In
 * between, on_step does the work of a step and posts itself again. All of them share one State;
 * the observers and posted tasks hold weak pointers to it, so they lapse once the session is gone.
 */
#include "host/desktop/session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/backend/headless/offscreen_view.h"
#include "engine/backend/headless/recording_audio.h"
#include "engine/base/log.h"
#include "engine/director/director.h"
#include "engine/services/audio.h"
#include "engine/services/files.h"
#include "engine/services/random.h"
#include "engine/services/settings_store.h"
#include "game/autoplay/chaos.h"
#include "game/autoplay/driver.h"
#include "game/autoplay/solver.h"
#include "game/flow/flow.h"
#include "game/levels/level_frame.h"
#include "game/levels/level_random.h"
#include "game/levels/level_registry.h"
#include "game/state/level_table.h"
#include "game/screens/level_screen.h"
#include "game/screens/main_screen.h"
#include "host/desktop/monkey.h"

namespace autoplay {

namespace {

// Covers the paths that drop a file early. finish() releases its files and calls fclose itself,
// since a deleter has no way to report a failed close.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads errno, so it has to be called before another library call can change it.
std::string system_error() {
    return std::strerror(errno);
}

// Opens a file for writing without emptying it; notes it in `made` when it did not exist.
File open_untruncated(const std::string& path, std::vector<std::string>& made) {
    // O_EXCL makes success mean that this very call created the file. Only then does the path go
    // into `made`, so a refused run does not delete a file that was there before.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        made.push_back(path);
    } else if (errno == EEXIST) {
        const int existing = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (existing < 0) return nullptr;
        // Unlike fopen, fdopen with "w" does not truncate; the old contents stay until empty_file
        // is called.
        File f(::fdopen(existing, "w"));
        // A failed fdopen does not take over the descriptor, so it still has to be closed here.
        if (!f) ::close(existing);
        return f;
    } else {
        return nullptr;
    }
    File f(::fdopen(fd, "w"));
    if (!f) ::close(fd);
    return f;
}

// Empties a file opened by open_untruncated; devices and pipes have nothing to empty.
bool empty_file(std::FILE* f) {
    // Works on the descriptor beneath the stream's buffer, so it belongs before the first write,
    // while the buffer is empty and the position is still 0.
    struct stat st {};
    const int fd = ::fileno(f);
    if (::fstat(fd, &st) != 0) return false;
    return !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) == 0;
}

// The options with the replay's header folded in (the checks have ruled out conflicts).
SessionOptions merged(SessionOptions o) {
    // A value given as an option stays; the replay's header fills only the gaps. After this the
    // rest of the session can read seeds and start level from the options alone.
    if (o.replay) {
        if (!o.start_level) o.start_level = o.replay->start_level;
        if (!o.seed) o.seed = o.replay->seed;
        if (!o.voice_seed) o.voice_seed = o.replay->voice_seed;
    }
    return o;
}

template <typename T>
std::optional<std::string> conflict(const char* option, const std::optional<T>& given,
                                    const char* item, const std::optional<T>& in_file) {
    // A value missing on either side is no conflict: a seed option of 5 passes with a replay that
    // names no seed, but not with one that names 7.
    if (!given || !in_file || *given == *in_file) return std::nullopt;
    return std::string(option) + " " + std::to_string(*given) + " does not match the replay's \"" +
           item + " " + std::to_string(*in_file) + "\"";
}

// The scene's top layer as a T, or null.
template <typename T>
T* find_layer(engine::Scene& scene) {
    // Goes through all the children, not just the first one that scene_class_name looks at. The
    // pointer still belongs to the scene.
    for (const auto& child : scene.children()) {
        if (auto* layer = dynamic_cast<T*>(child.get())) return layer;
    }
    return nullptr;
}

// Index 7, scene "level_3", level 3 and suffix "-popup-success" give
// "007-level_3-L3-popup-success.png". From 1000 on the number simply grows wider.
std::string shot_name(int index, const std::string& scene, int level, const char* suffix) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", index);
    return std::string(number) + "-" + scene + "-L" + std::to_string(level) + suffix + ".png";
}

}  // namespace

// What the session keeps from step to step. It has to be owned by a shared_ptr, as the Session
// constructor does, because post_next_step takes a weak pointer from it.
struct Session::State : std::enable_shared_from_this<Session::State> {
    SessionOptions options;
    std::optional<long> layout_seed;
    // The override found by prepare(), put back by the destructor. Empty is a valid earlier state,
    // so seed_pinned tells separately whether there is anything to restore.
    std::optional<long> previous_seed_pin;
    bool seed_pinned = false;
    std::optional<std::uint64_t> voice_seed;
    File record;
    File report_file;
    // Set once the observers are installed, so that a session refused in prepare() does not clear
    // observers it never set.
    bool observing_input = false;
    bool observing_sounds = false;
    std::vector<SoundEntry> sounds;

    std::vector<SceneEntry> scenes;
    std::vector<ResultEntry> results;
    std::uint64_t scene_start = 0;
    // The popups of the running scene already reported and already photographed.
    const engine::Node* result_of = nullptr;
    // Both pointers are only compared, never followed, so they may outlive the popup they came
    // from.
    const engine::Node* shot_of = nullptr;
    bool scene_shot = false;
    // Counts the shots that got their final name, and is also the number the next one will get.
    int shots = 0;
    std::unique_ptr<engine::SurfaceTarget> own_target;
    // Shots are encoded and written apart; each is written under a name of its own and given
    // its numbered name when it is known to be written, so the numbers count written shots.
    std::unique_ptr<engine::ShotWriter> shot_writer;
    // Numbers the temporary names. It goes up for each shot handed to the writer, written or not,
    // so two waiting shots do not share a file.
    std::uint64_t shots_given = 0;

    std::unique_ptr<AutoplayDriver> driver;
    std::unique_ptr<Monkey> monkey;
    std::unique_ptr<ChaosThenSolve> hand_over;
    std::map<int, engine::Vec2> fingers_down;  // touches delivered down and not yet up
    int rounds = 0;                            // whole games played before this one (--repeat)
    engine::Application* app = nullptr;  // the wrapped application, for the monkey's focus changes
    // Position in the replay's event list, used when the events are not read from a stream;
    // read_ahead is its counterpart for a stream.
    std::size_t next_event = 0;
    // The one event already read from the stream but not yet due.
    std::optional<TimedInput> read_ahead;
    std::optional<std::uint64_t> last_replayed;
    std::string replay_error;
    bool record_full = false;
    std::string record_error;
    bool shot_failed = false;
    // Step of the latest input the dispatcher delivered, whatever its source; check_end counts the
    // tail of a solver's run from it.
    std::optional<std::uint64_t> last_delivered;
    std::optional<std::uint64_t> input_shot_due;
    // The number of steps the run is to have in the end. Once set it is not moved again.
    std::optional<std::uint64_t> end_step;
    bool started = false;
    std::string status_line;  // what the status file holds
    bool status_failed = false;

    void on_scene(engine::Scene* scene);
    void on_delivered(const engine::InputEvent& e);
    void on_step();
    void observe_result(std::uint64_t step, engine::Scene* scene);
    void take_shots(std::uint64_t step, engine::Scene* scene);
    void write_status(engine::Scene* scene);
    void queue_input(std::uint64_t step, engine::Scene* scene);
    void check_end(std::uint64_t step);
    void note_hand_over();
    void post_next_step();
    void start_again(std::uint64_t step);
    void shoot(const std::string& scene, int level, const char* suffix);
    void shot_written(bool written, const std::string& taken, const std::string& scene, int level,
                      const char* suffix);
    // The writer's callbacks hold a plain pointer to this State, so the writer is finished here,
    // while the members they use still exist.
    ~State() {
        if (shot_writer) shot_writer->finish();
    }
    const TimedInput* next_replayed();
    void pop_replayed();
};

// Looks at the next event without taking it; repeated calls give the same one until pop_replayed.
// Null means the end of the replay or an error, and replay_error tells which. Without an event
// stream, options.replay has to be set.
const TimedInput* Session::State::next_replayed() {
    if (!options.replay_events) {
        const auto& list = options.replay->events;
        return next_event < list.size() ? &list[next_event] : nullptr;
    }
    if (!read_ahead && replay_error.empty()) {
        try {
            read_ahead = options.replay_events->next();
        } catch (const ReplayFormatError& e) {
            // The file was checked before the run: it has changed since.
            replay_error = e.what();
        }
        // No event can mean either a proper end or a failed read, so the stream is asked which it
        // was.
        if (!read_ahead && replay_error.empty() && options.replay_events->read_failed()) {
            replay_error = "the replay file could not be read to its end";
        }
    }
    return read_ahead ? &*read_ahead : nullptr;
}

// Call only after next_replayed has returned an event, since its result is followed unchecked. The
// step is copied first because the reset destroys the event it sits in.
void Session::State::pop_replayed() {
    last_replayed = next_replayed()->step;
    if (options.replay_events) {
        read_ahead.reset();
    } else {
        ++next_event;
    }
}

// Starts the notes on a scene afresh, so that its own settled shot, result and popup shot can be
// taken again. start() calls it for the first scene and the director's observer for later ones. A
// null scene resets the notes but gets no entry.
void Session::State::on_scene(engine::Scene* scene) {
    const std::uint64_t step = engine::Director::instance().step_count();
    scene_start = step;
    result_of = shot_of = nullptr;
    scene_shot = false;
    input_shot_due.reset();
    if (scene) scenes.push_back({step, scene_class_name(*scene), scene_level(*scene)});
}

void Session::State::on_delivered(const engine::InputEvent& e) {
    const std::uint64_t step = engine::Director::instance().step_count();
    last_delivered = step;
    // New input cancels a waiting after-input shot, so a quick series of taps gives one picture,
    // taken after the last.
    input_shot_due.reset();
    if (e.type == engine::InputEvent::Type::touch) {
        if (e.phase == engine::TouchPhase::began || e.phase == engine::TouchPhase::moved) {
            // The map keeps the latest place of each finger; a touch that ends in whatever way
            // leaves it. queue_input passes what remains to the solver at the hand-over, so that
            // it knows which fingers are still down.
            fingers_down[e.id] = e.location;
        } else {
            fingers_down.erase(e.id);
        }
    }
    if (options.replay && e.type == engine::InputEvent::Type::touch &&
        e.phase == engine::TouchPhase::ended) {
        input_shot_due = step + kInputShotSteps;
    }
    // The first write error or the step limit ends the recording for good, so the file holds an
    // unbroken start of the run and no gaps.
    if (!record || record_full || !record_error.empty()) return;
    if (step > kMaxReplayStep) {
        // A replay cannot name a later step; what came before still replays.
        record_full = true;
        engine::log_line("session", "recording stopped after 24 hours of game time");
        return;
    }
    // An event for which the formatter gives no line is left out. Flushing after each line means
    // that the events so far are in the file even if the process dies.
    if (auto line = format_replay_event(step, e)) {
        if (std::fprintf(record.get(), "%s\n", line->c_str()) < 0 ||
            std::fflush(record.get()) != 0) {
            if (record_error.empty()) record_error = system_error();
        }
    }
}

void Session::State::observe_result(std::uint64_t step, engine::Scene* scene) {
    // At step 0 no step has run yet, and step - 1 below would wrap round to a huge unsigned
    // number.
    if (!scene || step == 0) return;
    const std::optional<ResultPopupView> popup = read_result_popup(*scene);
    // A popup stays up for many steps; remembering its layer makes it count once.
    if (!popup || popup->layer == result_of) return;
    result_of = popup->layer;
    // The popup was opened during the step before this one.
    results.push_back(
        {step - 1, scene_level(*scene), popup->success, physics_fingerprint(*scene)});
}

// Draws the running scene into an off-screen surface and hands that to the writer. The file is
// written first and gets its numbered name later, in shot_written.
void Session::State::shoot(const std::string& scene, int level, const char* suffix) {
    auto& director = engine::Director::instance();
    const engine::SurfaceTarget* target = nullptr;
    if (auto* view = dynamic_cast<engine::OffscreenView*>(engine::current_view())) {
        view->draw_frame();
        target = &view->target();
    } else {
        // A window run draws its shots apart from the window.
        if (!own_target) {
            own_target = std::make_unique<engine::SurfaceTarget>(director.design_size());
        }
        // If the surface could not be made, target stays null and the shot is counted as failed
        // just below.
        if (own_target->ok()) {
            own_target->draw_running_scene();
            target = own_target.get();
        }
    }
    if (!target) {
        shot_written(false, {}, scene, level, suffix);
        return;
    }
    if (!shot_writer) shot_writer = std::make_unique<engine::ShotWriter>();
    // The temporary file lies in the same folder as the final one, so the later rename stays
    // within one file system. The first is ".shot-0.png".
    const std::string taken =
        (std::filesystem::path(options.shots_dir) / (".shot-" + std::to_string(shots_given++) + ".png"))
            .string();
    // The strings are copied into the callback because it may run after this call has returned.
    // `suffix` is copied as a bare pointer, so callers have to pass string literals, as take_shots
    // does.
    shot_writer->write(*target, taken, [this, taken, scene, level, suffix](bool written) {
        shot_written(written, taken, scene, level, suffix);
    });
}

void Session::State::shot_written(bool written, const std::string& taken, const std::string& scene,
                                  int level, const char* suffix) {
    // The number is taken now, not when the shot was drawn. If the second of three shots fails,
    // the other two are numbered 000 and 001.
    const std::string name = shot_name(shots, scene, level, suffix);
    const std::string path = (std::filesystem::path(options.shots_dir) / name).string();
    if (written && std::rename(taken.c_str(), path.c_str()) == 0) {
        ++shots;
        return;
    }
    if (written) {
        engine::log_line("session", "cannot name the screenshot %s: %s", path.c_str(),
                         system_error().c_str());
        std::remove(taken.c_str());
    }
    if (!shot_failed) engine::log_line("session", "cannot write the screenshot %s", name.c_str());
    // finish() turns this into the run's problem; until then the game plays on and later shots are
    // still tried.
    shot_failed = true;
}

// Three separate occasions for a shot: the scene has settled, some time has passed after a
// replayed touch, a result popup has grown. More than one can come up in the same step.
void Session::State::take_shots(std::uint64_t step, engine::Scene* scene) {
    if (options.shots_dir.empty() || !scene) return;
    const std::string name = scene_class_name(*scene);
    const std::uint64_t settle = name == "SplashScreen" ? kSplashShotSteps : kShotSettleSteps;
    const bool settled =
        step >= scene_start + settle && !engine::Director::instance().in_transition();
    if (!scene_shot && settled) {
        scene_shot = true;
        shoot(name, scene_level(*scene), "");
    }
    // A shot that falls due during a transition stays due and is taken at the first step after it.
    if (input_shot_due && step >= *input_shot_due &&
        !engine::Director::instance().in_transition()) {
        input_shot_due.reset();
        shoot(name, scene_level(*scene), "-after-input");
    }
    const std::optional<ResultPopupView> popup = read_result_popup(*scene);
    // A popup still growing is passed over and looked at again in the next step; shot_of then
    // keeps it to one picture.
    if (popup && popup->grown && popup->layer != shot_of) {
        shot_of = popup->layer;
        const char* suffix = popup->success ? "-popup-success" : "-popup-failure";
        shoot(name, scene_level(*scene), suffix);
    }
}

// Keeps one line on the present state for an outside reader, such as "scene=level_3 level=3 taps=1
// popup=none". `taps` is 1 when no transition runs and the layer takes touches; screens other than
// levels, main and level choice report 0.
void Session::State::write_status(engine::Scene* scene) {
    if (options.status_path.empty() || status_failed || !scene) return;
    auto& director = engine::Director::instance();
    const std::string name = scene_class_name(*scene);
    bool taps = !director.in_transition();
    std::string popup = "none";
    if (LevelFrame* level = level_layer(*scene)) {
        taps = taps && level->touch_enabled();
        if (const auto view = read_result_popup(*scene)) {
            popup = !view->grown ? "growing" : view->success ? "success" : "failure";
        }
    } else if (auto* main = find_layer<Main_Screen>(*scene)) {
        // The main screen also has to have a background with no action running on it before it
        // counts as ready.
        taps = taps && main->touch_enabled() && main->background() &&
               main->background()->number_of_running_actions() == 0;
    } else if (auto* select = find_layer<Level_Screen>(*scene)) {
        taps = taps && select->touch_enabled();
    } else {
        taps = false;
    }
    const std::string line = "scene=" + name + " level=" + std::to_string(scene_level(*scene)) +
                             " taps=" + (taps ? "1" : "0") + " popup=" + popup + "\n";
    // on_step calls this at each step, so the file is touched only when the line has changed.
    if (line == status_line) return;
    status_line = line;
    // Written beside and renamed over, so a reader never sees half a line.
    const std::string fresh = options.status_path + ".new";
    std::FILE* f = std::fopen(fresh.c_str(), "w");
    const bool written = f && std::fputs(line.c_str(), f) >= 0;
    // A full disk may show only when the buffer is written out by fclose. The stream is gone
    // either way, so null serves as the mark of failure.
    if (f && std::fclose(f) != 0) f = nullptr;
    if (!f || !written || std::rename(fresh.c_str(), options.status_path.c_str()) != 0) {
        // One failure ends status writing for the rest of the run, but finish() does not count it
        // as a problem of the run.
        status_failed = true;
        engine::log_line("session", "cannot write the status file %s: %s",
                         options.status_path.c_str(), std::strerror(errno));
    }
}

// Picks one source of input for this step: the replay until its hand-over, then the hand-over
// player, else the monkey, else the autoplay driver. Events are only queued here; on_delivered
// hears of them when the dispatcher delivers them.
void Session::State::queue_input(std::uint64_t step, engine::Scene* scene) {
    auto& director = engine::Director::instance();
    std::vector<engine::InputEvent> events;
    if (options.replay && !(hand_over && hand_over->outcome().hand_over_step)) {
        // Takes everything due up to now, not just events of this exact step, so an event whose
        // step has already passed is played late rather than lost.
        for (const TimedInput* next = next_replayed(); next && next->step <= step;
             next = next_replayed()) {
            events.push_back(next->event);
            pop_replayed();
        }
        if (hand_over) {
            // Before the hand-over it only watches for the result.
            hand_over->next(scene, step, director.in_transition());
            if (!next_replayed()) {
                std::vector<std::pair<int, engine::Vec2>> down(fingers_down.begin(),
                                                               fingers_down.end());
                // The replay's events of this step go first; the solver starts at the next.
                hand_over->hand_over(step + 1, down);
                note_hand_over();
            }
        }
    } else if (hand_over) {
        // Remembered so that the hand-over is noted once, in the step where it happens.
        const bool was = hand_over->outcome().hand_over_step.has_value();
        events = hand_over->next(scene, step, director.in_transition());
        if (!was && hand_over->outcome().hand_over_step) note_hand_over();
    } else if (monkey) {
        events = monkey->next(scene, step, director.in_transition());
    } else if (driver) {
        const bool was_done = driver->done();
        events = driver->next(scene, step, director.in_transition());
        if (!was_done && driver->done()) {
            engine::log_line("autoplay", "%s (step %llu)", driver->outcome().c_str(),
                             static_cast<unsigned long long>(step));
            if (options.repeat) start_again(step);
        }
    }
    for (engine::InputEvent& e : events) {
        // Tilt readings carry the game time they belong to, in recorded and replayed runs alike.
        if (e.type == engine::InputEvent::Type::acceleration) {
            // Computed from the step count, not a clock, so two runs give equal timestamps. At 60
            // steps a second, step 120 gives 2 seconds.
            e.acceleration.timestamp = static_cast<double>(step) * engine::Director::kStep;
        }
        director.dispatcher().queue(e);
    }
}

// The memory the process holds, for the soak's log.
long resident_kb() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The second number in statm is the count of resident pages; a line that does not parse
        // gives 0. With pages of 4096 bytes, 2500 pages are reported as 10000 kB.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Begins another whole game for --repeat. The finished driver cannot go on, so a new one is made,
// and the main screen replaces whatever scene is running.
void Session::State::start_again(std::uint64_t step) {
    ++rounds;
    engine::log_line("autoplay", "round %d ended at step %llu; resident %ld kB", rounds,
                     static_cast<unsigned long long>(step), resident_kb());
    // An endless run keeps only the last round's sounds, so its memory stays flat.
    sounds.clear();
    // clear() alone keeps the vector's memory; this asks for it to be given back.
    sounds.shrink_to_fit();
    // The headless sound engine keeps a record of its own, which is emptied too. With another
    // engine the cast gives null and nothing is done.
    if (auto* recording = dynamic_cast<engine::RecordingAudioEngine*>(&engine::audio())) {
        recording->clear();
    }
    engine::Director::instance().replace_scene(Main_Screen::createScene());
    driver = std::make_unique<AutoplayDriver>();
}

// Call only once the hand-over step is set, as it is read unchecked. The level's number goes to
// the log, the step into the recording as well.
void Session::State::note_hand_over() {
    const std::uint64_t at = *hand_over->outcome().hand_over_step;
    engine::log_line("autoplay", "the solver of level %d takes over at step %llu",
                     hand_over->level(), static_cast<unsigned long long>(at));
    // A recording cut at this line is the child's part alone, to replay with --then-autoplay.
    if (record && record_error.empty() && !record_full &&
        (std::fprintf(record.get(), "# the solver takes over at step %llu\n",
                      static_cast<unsigned long long>(at)) < 0 ||
         std::fflush(record.get()) != 0)) {
        record_error = system_error();
    }
}

// Decides when a run that ends by itself is over, asking the players in the same order as
// queue_input. With `end_by_itself` off, the end is left to others.
void Session::State::check_end(std::uint64_t step) {
    if (!options.end_by_itself) return;
    if (!end_step) {
        if (hand_over) {
            if (hand_over->done()) {
                // The run goes on for a tail after the last delivered input, but never ends before
                // the present step is done. If kTailSteps is 600 and the last input came at step
                // 1000, a solver done at step 1005 gives max(1006, 1600) = 1600.
                const std::uint64_t tail = last_delivered ? *last_delivered + kTailSteps : 0;
                end_step = std::max(step + 1, tail);
            }
        } else if (options.replay) {
            // A replay without a single event counts from step 0, so it still runs for the length
            // of the tail.
            if (!next_replayed()) end_step = last_replayed.value_or(0) + kTailSteps;
        } else if (monkey && monkey->done()) {
            end_step = step + 1;
        } else if (driver && driver->done() && !options.repeat) {
            // A replay of this run's recording ends 10 s after its last event: end alike.
            const std::uint64_t tail = last_delivered ? *last_delivered + kTailSteps : 0;
            end_step = std::max(step + 1, tail);
        }
    }
    // This step is the last when the run then has end_step steps.
    if (end_step && step + 1 >= *end_step) engine::Director::instance().end();
}

// Looks first and acts afterwards: result, shots and status describe the scene as the steps before
// left it, then new input is queued. check_end follows queue_input because it asks whether the
// replay or player has just run out. Posting comes last and keeps the chain going.
void Session::State::on_step() {
    auto& director = engine::Director::instance();
    const std::uint64_t step = director.step_count();
    engine::Scene* scene = director.running_scene();
    observe_result(step, scene);
    if (shot_writer) shot_writer->deliver();
    take_shots(step, scene);
    write_status(scene);
    queue_input(step, scene);
    check_end(step);
    post_next_step();
}

void Session::State::post_next_step() {
    // A posted task may outlive the session. The weak pointer keeps it from holding the State
    // alive, and once the State is gone the task does nothing and the chain stops.
    std::weak_ptr<State> weak = weak_from_this();
    engine::Director::instance().post_to_main_thread([weak] {
        if (auto state = weak.lock()) state->on_step();
    });
}

// Looks at the options alone and opens or changes nothing, so it can refuse a run before it has
// had any effect. Returns the first problem found, or none.
std::optional<std::string> Session::check(const SessionOptions& o) {
    if (o.replay && o.autoplay)
        return std::string("--replay and --autoplay cannot be used together");
    if (o.repeat && (!o.autoplay || o.start_level)) {
        return std::string(
            "--repeat plays the whole game again and again: it wants --autoplay without --level");
    }
    if (o.then_autoplay && !o.replay) {
        return std::string("--then-autoplay plays on after a replay: it wants --replay FILE");
    }
    if (o.chaos_steps > 0) {
        if (o.replay || o.autoplay || o.monkey_inputs > 0) {
            return std::string(
                "--chaos plays alone, then hands over: not with --replay, --autoplay or --monkey");
        }
        // start() would otherwise hand level 0 to the chaos player.
        if (!o.start_level)
            return std::string("--chaos plays inside one level: it wants --level N");
    }
    if (o.monkey_inputs > 0) {
        if (o.replay || o.autoplay)
            return std::string("--monkey plays alone: not with --replay or --autoplay");
        if (o.start_level)
            return std::string("--monkey visits every level itself: leave out --level");
        if (!o.record_path.empty()) {
            return std::string(
                "--monkey opens levels by itself, which a replay cannot hold: leave out --record");
        }
    }
    if (o.replay) {
        if (auto c = conflict("--seed", o.seed, "seed", o.replay->seed)) return c;
        if (auto c = conflict("--voice-seed", o.voice_seed, "voice-seed", o.replay->voice_seed)) {
            return c;
        }
        if (auto c = conflict("--level", o.start_level, "start level", o.replay->start_level)) {
            return c;
        }
        // conflict() lets a missing value pass, so a level option beside a replay that starts at
        // the splash needs a test of its own.
        if (o.start_level && !o.replay->start_level) {
            return "--level " + std::to_string(*o.start_level) +
                   " does not match the replay, which starts at the splash";
        }
    }
    // Uses the merged options, so a level that comes from the replay's header is held to the same
    // range and built checks as one given by option.
    const std::optional<int> level = merged(o).start_level;
    if (o.then_autoplay && !level) {
        return std::string(
            "--then-autoplay hands a level to its solver: the replay must start in a level "
            "(\"start level N\")");
    }
    if (level) {
        if (*level < 1 || *level > level_count()) {
            return "there is no level " + std::to_string(*level) + " (levels are 1 to " +
                   std::to_string(level_count()) + ")";
        }
        if (!level_is_built(*level)) {
            return "level " + std::to_string(*level) + " cannot be opened yet: it is not built";
        }
    }
    return std::nullopt;
}

// Only stores the options; files, seeds and observers wait for prepare(). The options should have
// passed check(), because merged() keeps the given value on a conflict without a word.
Session::Session(SessionOptions options) : state_(std::make_shared<State>()) {
    state_->options = merged(std::move(options));
}

// Takes back what prepare() installed globally, and only what it got round to. The scene observer
// and posted tasks need no removal, since they hold weak pointers.
Session::~Session() {
    auto& director = engine::Director::instance();
    if (state_->observing_input) director.dispatcher().set_delivery_observer({});
    if (state_->observing_sounds) engine::set_play_observer({});
    if (state_->seed_pinned) set_layout_seed_override(state_->previous_seed_pin);
}

std::optional<std::string> Session::prepare() {
    State& s = *state_;
    const SessionOptions& o = s.options;
    const bool recording = !o.record_path.empty();

    // A recorded run pins both seeds, so that its file replays it exactly.
    s.layout_seed = o.seed;
    // Without a seed option a recording still needs a definite seed for its header, so the clock
    // supplies one. A run that is neither seeded nor recorded leaves the layout unpinned.
    if (!s.layout_seed && recording) s.layout_seed = static_cast<long>(std::time(nullptr));
    s.voice_seed = o.voice_seed;
    if (!s.voice_seed && recording) {
        std::random_device device;
        // random_device yields an unsigned int per call, so two draws fill the upper and lower 32
        // bits.
        s.voice_seed = (static_cast<std::uint64_t>(device()) << 32) | device();
    }

    // Nothing is truncated until every output has opened and the replay header is written, so
    // a run refused here leaves the files it found as they were and removes those it made.
    std::vector<std::string> made;
    // Removes the files this run created, then passes the message on. Callers build the message
    // first, so system_error() reads errno before the removals can change it.
    const auto refuse = [&made](std::string message) -> std::optional<std::string> {
        for (const std::string& path : made) std::remove(path.c_str());
        return message;
    };
    if (recording) {
        s.record = open_untruncated(o.record_path, made);
        if (!s.record) {
            return refuse("cannot write the replay file '" + o.record_path +
                          "': " + system_error());
        }
    }
    // "-" means standard output, which finish() uses directly, so there is no file to open.
    if (!o.report_path.empty() && o.report_path != "-") {
        s.report_file = open_untruncated(o.report_path, made);
        if (!s.report_file) {
            return refuse("cannot write the report file '" + o.report_path +
                          "': " + system_error());
        }
    }
    if (recording) {
        ReplayScript header;
        header.seed = s.layout_seed;
        header.voice_seed = s.voice_seed;
        // A run started inside a level has to be replayed from that level, or its recorded touches
        // would land on the splash.
        header.start_level = o.start_level;
        const std::string text = format_replay_header(header);
        // The header is flushed at once, so a full disk is found now, while the run can still be
        // refused, and not in the middle of the game.
        if (!empty_file(s.record.get()) || std::fputs(text.c_str(), s.record.get()) < 0 ||
            std::fflush(s.record.get()) != 0) {
            return refuse("cannot write the replay file '" + o.record_path +
                          "': " + system_error());
        }
    }
    if (!o.shots_dir.empty() && !engine::make_dirs(o.shots_dir)) {
        return refuse("cannot make the screenshot folder '" + o.shots_dir + "'");
    }
    if (s.report_file && !empty_file(s.report_file.get())) {
        return refuse("cannot write the report file '" + o.report_path + "': " + system_error());
    }

    // No refusal comes after this point, so a refused run leaves the layout seed and the observers
    // as they were.
    if (s.layout_seed) {
        // Read before the new override is set; the other way round the destructor would restore
        // this run's own seed.
        s.previous_seed_pin = layout_seed_override();
        set_layout_seed_override(s.layout_seed);
        s.seed_pinned = true;
    }
    if (s.voice_seed) engine::seed_platform_random(*s.voice_seed);

    std::weak_ptr<State> weak = state_;
    // Every sound started, with its step, whatever engine plays it.
    engine::set_play_observer([weak](const std::string& file, engine::SoundKind kind) {
        if (auto state = weak.lock()) {
            state->sounds.push_back({engine::Director::instance().step_count(), file,
                                     kind == engine::SoundKind::music ? "music" : "effect"});
        }
    });
    s.observing_sounds = true;
    engine::Director::instance().dispatcher().set_delivery_observer(
        [weak](const engine::InputEvent& e) {
            if (auto state = weak.lock()) state->on_delivered(e);
        });
    s.observing_input = true;
    return std::nullopt;
}

void Session::start() {
    State& s = *state_;
    // A second call would add another scene observer and a second chain of on_step, which would
    // queue input twice in each step.
    if (s.started) return;
    s.started = true;
    auto& director = engine::Director::instance();
    if (s.options.start_level) {
        flow::open_level(*s.options.start_level, flow::Transition::Cut);
    }
    // Called by hand because the observer is added only afterwards. In this order the first scene
    // gets one entry, whether it is the splash or the level just opened.
    s.on_scene(director.running_scene());
    std::weak_ptr<State> weak = state_;
    director.add_scene_observer([weak](engine::Scene* scene) {
        if (auto state = weak.lock()) state->on_scene(scene);
    });
    if (s.options.autoplay) s.driver = std::make_unique<AutoplayDriver>(s.options.start_level);
    if (s.options.chaos_steps > 0 || s.options.then_autoplay) {
        // Chaos input follows the layout seed, so that one seed gives one run.
        const std::uint64_t seed = s.layout_seed ? static_cast<std::uint64_t>(*s.layout_seed)
                                                 : static_cast<std::uint64_t>(std::time(nullptr));
        s.hand_over = std::make_unique<ChaosThenSolve>(s.options.start_level.value_or(0),
                                                       s.options.chaos_steps, seed);
    }
    if (s.options.monkey_inputs > 0) {
        const std::uint64_t seed = s.layout_seed ? static_cast<std::uint64_t>(*s.layout_seed)
                                                 : static_cast<std::uint64_t>(std::time(nullptr));
        s.monkey = std::make_unique<Monkey>(s.options.monkey_inputs, seed, built_levels());
        // Set by wrap(); without it the monkey plays without focus changes.
        if (engine::Application* app = s.app) {
            // Losing the focus pauses the game until it comes back; the steps in between are
            // none, so both calls come at one step's start.
            s.monkey->focus_change = [app] {
                app->on_background();
                app->on_foreground();
            };
        }
    }
    // The first link of the chain; from here on, on_step posts its own successor.
    s.post_next_step();
}

// Joins the session's notes with the present state of director, settings store and sound engine,
// so it has to be called before these are shut down.
SessionReport Session::report() const {
    const State& s = *state_;
    SessionReport r;
    r.steps = engine::Director::instance().step_count();
    r.scenes = s.scenes;
    r.results = s.results;
    r.store = engine::SettingsStore::instance().entries();
    r.sounds = s.sounds;
    r.music_volume = engine::audio().background_music_volume();
    r.effects_volume = engine::audio().effects_volume();
    if (const engine::Scene* scene = engine::Director::instance().running_scene()) {
        r.physics = physics_fingerprint(*scene);
    }
    // Runs without a hand-over player leave the outcome empty, and report_json then omits it.
    if (s.hand_over) {
        const HandOverOutcome& o = s.hand_over->outcome();
        r.outcome = OutcomeEntry{s.hand_over->level(), result_name(o.result), o.before_hand_over,
                                 o.hand_over_step, o.step};
    }
    return r;
}

// Ends the run's output: last result, waiting shots, recording, then the report. It returns the
// first problem met, yet still writes the report when something earlier went wrong.
std::optional<std::string> Session::finish() {
    State& s = *state_;
    auto& director = engine::Director::instance();
    // A popup opened in the very last step has had no step start to be seen at.
    s.observe_result(director.step_count(), director.running_scene());
    // Has to come before shot_failed is read below, as shots still waiting may yet fail.
    if (s.shot_writer) s.shot_writer->finish();
    // Closing writes out what is left in the buffer, so its result counts too. An earlier write
    // error is kept, being nearer to the cause.
    if (s.record && std::fclose(s.record.release()) != 0 && s.record_error.empty()) {
        s.record_error = system_error();
    }
    std::string problem;
    if (!s.record_error.empty()) {
        problem = "cannot write the replay file '" + s.options.record_path + "': " + s.record_error;
    } else if (s.shot_failed) {
        problem = "cannot write a screenshot into '" + s.options.shots_dir + "'";
    } else if (!s.replay_error.empty()) {
        problem = s.replay_error;
    }
    if (!s.options.report_path.empty()) {
        const std::string json = report_json(report());
        // Releasing the file hands it to this function, which closes it below. Standard output is
        // only flushed and stays open for the rest of the program.
        std::FILE* out = s.options.report_path == "-" ? stdout : s.report_file.release();
        if (!out) return "the report file is not open";
        bool written =
            std::fwrite(json.data(), 1, json.size(), out) == json.size() && std::fflush(out) == 0;
        // fclose stands first in the condition so that the file is closed even after a failed
        // write.
        if (out != stdout) written = std::fclose(out) == 0 && written;
        if (!written && problem.empty()) {
            problem =
                "cannot write the report to '" + s.options.report_path + "': " + system_error();
        }
    }
    if (!problem.empty()) return problem;
    return std::nullopt;
}

// The seed in use once prepare() has run: from the option, the replay's header or the clock. Empty
// when the layout was not pinned.
std::optional<long> Session::layout_seed() const {
    return state_->layout_seed;
}
std::optional<std::uint64_t> Session::voice_seed() const {
    return state_->voice_seed;
}

// Empty when no driver plays; under --repeat it speaks of the current round, because start_again
// replaces the driver.
std::string Session::autoplay_outcome() const {
    return state_->driver ? state_->driver->outcome() : std::string();
}

std::optional<std::string> Session::hand_over_outcome() const {
    if (!state_->hand_over) return std::nullopt;
    return describe(state_->hand_over->level(), state_->hand_over->outcome());
}

// Also false when there was no hand-over at all, so a caller should first see whether
// hand_over_outcome() gives anything.
bool Session::hand_over_holds() const {
    return state_->hand_over && state_->hand_over->outcome().holds();
}

int Session::shots_written() const {
    return state_->shots;
}

std::string Session::monkey_report() const {
    return state_->monkey ? state_->monkey->report() : std::string();
}

std::size_t Session::monkey_problems() const {
    return state_->monkey ? state_->monkey->problems().size() : 0;
}

namespace {

// Stands in front of the game's application so that the session starts right after a successful
// launch. Focus calls are passed straight on. It holds plain references, so the application and
// the session both have to outlive it.
class LaunchThenStart : public engine::Application {
  public:
    LaunchThenStart(engine::Application& app, Session& session) : app_(app), session_(session) {}
    bool on_launch() override {
        // After a failed launch there may be no scene to work with, so the session is not started.
        if (!app_.on_launch()) return false;
        session_.start();
        return true;
    }
    void on_background() override { app_.on_background(); }
    void on_foreground() override { app_.on_foreground(); }

  private:
    engine::Application& app_;
    Session& session_;
};

}  // namespace

std::unique_ptr<engine::Application> Session::wrap(engine::Application& app) {
    // Kept for the monkey's focus changes. start() reads it, so wrap() has to come first; those
    // changes then go to the inner application directly.
    state_->app = &app;
    return std::make_unique<LaunchThenStart>(app, *this);
}

}  // namespace autoplay
