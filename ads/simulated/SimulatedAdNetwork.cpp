#include "ads/simulated/SimulatedAdNetwork.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Sink.h"
#include "engine/runner/Runner.h"

// The locks below belong to the simulated vendor SDK and stay inside it: the game's side of
// the channel only ever sees the reward handlers being called.

namespace ads {

namespace {

enum class LoadState { Idle, WaitingForInit, Loading, Loaded, Failed, Shown };

// One loadable piece of content: a banner, an interstitial, or the video service's video.
struct LoadSlot {
    std::string unitId;
    LoadState state = LoadState::Idle;
    std::uint64_t request = 0;  // the latest request; outcomes of older ones are dropped
    // Banners only
    bool hidden = false;
    AdSize size;
    AdPosition position = AdPosition::Bottom;
};

enum class EventKind { LoadDone, RewardDue };

struct Event {
    double due = 0;
    std::uint64_t seq = 0;  // keeps events due at the same moment in the order they were made
    EventKind kind = EventKind::LoadDone;
    std::shared_ptr<LoadSlot> slot;
    std::uint64_t request = 0;
    std::uint64_t session = 0;
};

struct Overlay {
    OverlayKind kind = OverlayKind::None;
    std::string unitId;
    std::uint64_t session = 0;
    double startedAt = 0;
    bool rewarded = false;
    int advancesSeen = 0;  // frames begun since it was shown: it covers the game from the second
    double appearsAt = 0;  // an interstitial held for the show delay comes up then
};

const char* const kTitle = "Test ad";
// Play time is written to the network's memory at least this often (a page is never closed
// in an orderly way).
constexpr double kSaveEvery = 10;
// Clock values a little apart count as equal: times summed from frame deltas carry rounding.
constexpr double kSlack = 1e-6;

}  // namespace

struct SimulatedAdNetwork::Core {
    explicit Core(NetworkSettings s) : settings(s) {}

    const NetworkSettings settings;
    mutable std::mutex m;
    std::condition_variable wake;      // the thread has an advance to handle, or must stop
    std::condition_variable caughtUp;  // the thread has handled the latest advance
    bool stop = false;
    bool threadRunning = false;

    double clock = 0;
    std::uint64_t advances = 0;
    std::uint64_t handledAdvances = 0;
    std::uint64_t nextSeq = 0;
    std::uint64_t nextSession = 0;
    std::vector<Event> events;  // sorted by (due, seq)

    bool initialized = false;
    bool appIdValid = false;
    std::vector<std::shared_ptr<LoadSlot>> waitingForInit;
    double fillCredit = 0;

    std::vector<RewardHandler> rewardHandlers;
    std::shared_ptr<LoadSlot> video = std::make_shared<LoadSlot>();
    std::shared_ptr<LoadSlot> latestBanner;

    std::optional<Overlay> showing;
    std::deque<Overlay> queued;
    std::deque<Overlay> delayed;  // interstitials waiting out the show delay, by appearsAt

    // Pacing
    double playTime = 0;                       // since a fresh install
    std::optional<double> lastInterstitialAt;  // play time when the last one was let through
    std::shared_ptr<NetworkMemory> memory;
    double savedPlayTime = 0;
    NetworkStats stats;

    std::unique_ptr<RewardedVideoService> videoService;  // made with the network
    std::thread thread;

    // --- Requests and outcomes (caller holds m) ---------------------------------------

    void schedule(Event e) {
        e.seq = nextSeq++;
        auto at = std::upper_bound(events.begin(), events.end(), e, [](const Event& a, const Event& b) {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
        events.insert(at, std::move(e));
    }

    void request(const std::shared_ptr<LoadSlot>& slot) {
        ++slot->request;
        if (!initialized) {
            // Accepted before initialisation: the request goes out once the SDK is initialised.
            slot->state = LoadState::WaitingForInit;
            waitingForInit.push_back(slot);
            return;
        }
        slot->state = LoadState::Loading;
        schedule({clock + settings.loadDelay, 0, EventKind::LoadDone, slot, slot->request, 0});
    }

    bool drawFill() {
        fillCredit += settings.fillRate;
        if (fillCredit >= 1 - 1e-9) {
            fillCredit -= 1;
            return true;
        }
        return false;
    }

    void finishLoad(const Event& e) {
        LoadSlot& slot = *e.slot;
        if (slot.request != e.request || slot.state != LoadState::Loading) return;
        const bool filled = appIdValid && !slot.unitId.empty() && drawFill();
        slot.state = filled ? LoadState::Loaded : LoadState::Failed;
    }

    // --- Pacing (caller holds m) ------------------------------------------------------

    bool interstitialAllowed() const {
        const Pacing& p = settings.pacing;
        if (playTime + kSlack < p.firstAfter) return false;
        return !lastInterstitialAt || playTime - *lastInterstitialAt + kSlack >= p.minInterval;
    }

    // An interstitial let through: it comes up once the show delay has passed.
    void presentInterstitial(Overlay o) {
        lastInterstitialAt = playTime;
        ++stats.interstitialsShown;
        save();
        o.appearsAt = clock + settings.pacing.showDelay;
        if (settings.pacing.showDelay <= 0) {
            present(std::move(o));
            return;
        }
        delayed.push_back(std::move(o));
    }

    void presentWhatIsDue() {
        while (!delayed.empty() && delayed.front().appearsAt <= clock + kSlack) {
            Overlay o = std::move(delayed.front());
            delayed.pop_front();
            present(std::move(o));
        }
    }

    // The clock moves on: the time counts as play unless a full-screen ad is up.
    void passTime(double now) {
        if (now <= clock) return;
        const double dt = now - clock;
        clock = now;
        stats.clockSeconds += dt;
        if (showing) {
            stats.coveredSeconds += dt;
        } else {
            playTime += dt;
            if (playTime - savedPlayTime >= kSaveEvery) save();
        }
    }

    void load(const std::string& text) {
        const nlohmann::json j = nlohmann::json::parse(std::string_view(text), nullptr, false);
        if (!j.is_object()) return;
        const auto play = j.find("play_seconds");
        if (play == j.end() || !play->is_number() || !std::isfinite(play->get<double>()) || *play < 0) return;
        playTime += play->get<double>();
        const auto last = j.find("last_interstitial_at");
        if (last != j.end() && last->is_number() && *last >= 0 && *last <= *play) lastInterstitialAt = *last;
    }

    // Best effort, like everything of the network's memory: a save that fails is left out.
    void save() noexcept {
        savedPlayTime = playTime;
        if (!memory) return;
        try {
            nlohmann::json j = {{"play_seconds", playTime}};
            if (lastInterstitialAt) j["last_interstitial_at"] = *lastInterstitialAt;
            memory->write(j.dump());
        } catch (...) {  // nothing the game could do about it
        }
    }

    // --- Overlays (caller holds m) ----------------------------------------------------

    void present(Overlay o) {
        if (showing) {
            queued.push_back(std::move(o));
            return;
        }
        startShowing(std::move(o));
    }

    void startShowing(Overlay o) {
        o.startedAt = clock;
        if (o.kind == OverlayKind::RewardedVideo) {
            schedule({clock + settings.videoSeconds, 0, EventKind::RewardDue, nullptr, 0, o.session});
        }
        showing = std::move(o);
    }

    // Closing a video before its reward drops the reward: its session no longer shows.
    void closeShowing() {
        showing.reset();
        if (!queued.empty()) {
            Overlay next = std::move(queued.front());
            queued.pop_front();
            next.advancesSeen = 2;  // the screen is covered already: the next ad takes it over
            startShowing(std::move(next));
        }
    }

    bool dueToClose(const Overlay& o) const {
        if (o.kind == OverlayKind::Interstitial) return clock >= o.startedAt + settings.interstitialSeconds;
        return o.rewarded;  // a video closes itself once it has paid
    }

    void closeWhatIsDue() {
        if (!settings.autoClose) return;
        while (showing && dueToClose(*showing)) closeShowing();
    }

    // --- The network's thread ---------------------------------------------------------

    // Handles everything due by the clock; reward handlers run with the lock released.
    void handleDueEvents(std::unique_lock<std::mutex>& lock) {
        while (!events.empty() && events.front().due <= clock) {
            Event e = std::move(events.front());
            events.erase(events.begin());
            if (e.kind == EventKind::LoadDone) {
                finishLoad(e);
                continue;
            }
            if (!showing || showing->session != e.session) continue;  // closed early
            showing->rewarded = true;
            std::vector<RewardHandler> handlers = rewardHandlers;
            lock.unlock();
            const Reward reward{"coins", 1};
            for (const auto& h : handlers) h(reward);
            lock.lock();
        }
    }

    void run() {
        std::unique_lock lock(m);
        while (true) {
            wake.wait(lock, [this] { return stop || handledAdvances != advances; });
            if (stop) break;
            const std::uint64_t target = advances;
            handleDueEvents(lock);
            handledAdvances = target;
            caughtUp.notify_all();
        }
        threadRunning = false;
        caughtUp.notify_all();
    }
};

// --- The ad objects ----------------------------------------------------------------------

namespace {

using Core = SimulatedAdNetwork::Core;

class SimBanner final : public BannerView {
public:
    SimBanner(std::shared_ptr<Core> core, std::shared_ptr<LoadSlot> slot)
        : core_(std::move(core)), slot_(std::move(slot)) {}
    void loadAd(const AdRequest&) override {
        std::lock_guard lock(core_->m);
        core_->request(slot_);
    }
    void show() override {
        std::lock_guard lock(core_->m);
        slot_->hidden = false;
    }
    void hide() override {
        std::lock_guard lock(core_->m);
        slot_->hidden = true;
    }

private:
    std::shared_ptr<Core> core_;
    std::shared_ptr<LoadSlot> slot_;
};

class SimInterstitial final : public InterstitialAd {
public:
    SimInterstitial(std::shared_ptr<Core> core, std::shared_ptr<LoadSlot> slot)
        : core_(std::move(core)), slot_(std::move(slot)) {}
    void loadAd(const AdRequest&) override {
        std::lock_guard lock(core_->m);
        if (slot_->state == LoadState::Shown) return;  // an interstitial shows once
        core_->request(slot_);
    }
    bool isLoaded() const override {
        std::lock_guard lock(core_->m);
        return slot_->state == LoadState::Loaded;
    }
    // Held back by the pacing, a show shows nothing and the ad stays loaded for a later one.
    void show() override {
        std::lock_guard lock(core_->m);
        if (slot_->state != LoadState::Loaded) return;
        if (!core_->interstitialAllowed()) {
            ++core_->stats.interstitialsHeldBack;
            return;
        }
        slot_->state = LoadState::Shown;
        core_->presentInterstitial({OverlayKind::Interstitial, slot_->unitId, core_->nextSession++, 0, false});
    }

private:
    std::shared_ptr<Core> core_;
    std::shared_ptr<LoadSlot> slot_;
};

// Owned by the network's core, so it refers to it plainly.
class SimRewardedVideo final : public RewardedVideoService {
public:
    explicit SimRewardedVideo(Core& core) : core_(&core) {}
    void addRewardHandler(RewardHandler handler) override {
        std::lock_guard lock(core_->m);
        core_->rewardHandlers.push_back(std::move(handler));
    }
    void loadAd(const AdRequest&, const std::string& adUnitId) override {
        std::lock_guard lock(core_->m);
        if (core_->video->state == LoadState::Loaded) return;  // one video is kept ready
        core_->video->unitId = adUnitId;
        core_->request(core_->video);
    }
    bool isLoaded() const override {
        std::lock_guard lock(core_->m);
        return core_->video->state == LoadState::Loaded;
    }
    void show() override {
        std::lock_guard lock(core_->m);
        if (core_->video->state != LoadState::Loaded) return;
        core_->video->state = LoadState::Idle;
        ++core_->stats.videosShown;
        core_->present({OverlayKind::RewardedVideo, core_->video->unitId, core_->nextSession++, 0, false});
    }

private:
    Core* core_;
};

}  // namespace

// --- The network -------------------------------------------------------------------------

SimulatedAdNetwork::SimulatedAdNetwork(NetworkSettings settings) : core_(std::make_shared<Core>(settings)) {
    core_->videoService = std::make_unique<SimRewardedVideo>(*core_);
    if (!core_->settings.ownThread) return;
    core_->threadRunning = true;
    core_->thread = std::thread([core = core_.get()] { core->run(); });
}

SimulatedAdNetwork::~SimulatedAdNetwork() { shutdown(); }

void SimulatedAdNetwork::shutdown() {
    {
        std::lock_guard lock(core_->m);
        core_->stop = true;
    }
    core_->wake.notify_all();
    if (core_->thread.joinable()) core_->thread.join();
    // The handlers may hold on to their receivers; nothing calls them any more.
    std::lock_guard lock(core_->m);
    core_->rewardHandlers.clear();
    if (core_->memory && core_->playTime != core_->savedPlayTime) core_->save();
}

void SimulatedAdNetwork::initialize(const std::string& appId) {
    std::lock_guard lock(core_->m);
    if (core_->initialized) return;
    core_->initialized = true;
    core_->appIdValid = !appId.empty();
    std::vector<std::shared_ptr<LoadSlot>> waiting = std::move(core_->waitingForInit);
    core_->waitingForInit.clear();
    for (const auto& slot : waiting) {
        if (slot->state == LoadState::WaitingForInit) core_->request(slot);
    }
}

std::shared_ptr<BannerView> SimulatedAdNetwork::createBanner(const std::string& adUnitId, AdSize size,
                                                             AdPosition position) {
    auto slot = std::make_shared<LoadSlot>();
    slot->unitId = adUnitId;
    slot->size = size;
    slot->position = position;
    {
        std::lock_guard lock(core_->m);
        core_->latestBanner = slot;
    }
    return std::make_shared<SimBanner>(core_, slot);
}

std::shared_ptr<InterstitialAd> SimulatedAdNetwork::createInterstitial(const std::string& adUnitId) {
    auto slot = std::make_shared<LoadSlot>();
    slot->unitId = adUnitId;
    return std::make_shared<SimInterstitial>(core_, slot);
}

RewardedVideoService& SimulatedAdNetwork::rewardedVideo() { return *core_->videoService; }

bool SimulatedAdNetwork::covering() const {
    std::lock_guard lock(core_->m);
    // A full-screen ad comes up over the game one frame after it is shown, as on a phone,
    // where the ad's own screen takes a moment to open.
    return core_->showing && core_->showing->advancesSeen >= 2;
}

OverlayView SimulatedAdNetwork::overlay() const {
    std::lock_guard lock(core_->m);
    OverlayView v;
    if (!core_->showing) return v;
    const Overlay& o = *core_->showing;
    const double length =
        o.kind == OverlayKind::Interstitial ? core_->settings.interstitialSeconds : core_->settings.videoSeconds;
    v.kind = o.kind;
    v.title = kTitle;
    v.adUnitId = o.unitId;
    v.remaining = std::max(0.0, o.startedAt + length - core_->clock);
    v.rewardEarned = o.rewarded;
    v.waiting = static_cast<int>(core_->queued.size());
    return v;
}

BannerViewState SimulatedAdNetwork::banner() const {
    std::lock_guard lock(core_->m);
    BannerViewState b;
    if (!core_->latestBanner) return b;
    const LoadSlot& slot = *core_->latestBanner;
    b.exists = true;
    b.visible = slot.state == LoadState::Loaded && !slot.hidden;
    b.size = slot.size;
    b.position = slot.position;
    return b;
}

void SimulatedAdNetwork::closeOverlay() {
    std::lock_guard lock(core_->m);
    if (core_->showing) core_->closeShowing();
}

void SimulatedAdNetwork::advanceTo(double now) {
    std::unique_lock lock(core_->m);
    core_->passTime(now);
    core_->presentWhatIsDue();
    if (core_->showing) ++core_->showing->advancesSeen;
    // Most frames nothing falls due: the network's thread is woken only when something does.
    const bool somethingDue = !core_->events.empty() && core_->events.front().due <= core_->clock;
    if (somethingDue && !core_->settings.ownThread && !core_->stop) {
        core_->handleDueEvents(lock);  // no thread of its own: on the caller's, right now
    } else if (somethingDue && core_->threadRunning) {
        ++core_->advances;
        core_->wake.notify_all();
        if (core_->settings.lockstep) {
            core_->caughtUp.wait(lock,
                                 [this] { return !core_->threadRunning || core_->handledAdvances == core_->advances; });
        }
    }
    core_->closeWhatIsDue();
}

double SimulatedAdNetwork::clock() const {
    std::lock_guard lock(core_->m);
    return core_->clock;
}

void SimulatedAdNetwork::raiseRewardOnCallingThread() {
    std::vector<RewardHandler> handlers;
    {
        std::lock_guard lock(core_->m);
        handlers = core_->rewardHandlers;
    }
    const Reward reward{"coins", 1};
    for (const auto& h : handlers) h(reward);
}

void SimulatedAdNetwork::useMemory(std::shared_ptr<NetworkMemory> memory) {
    std::lock_guard lock(core_->m);
    core_->memory = std::move(memory);
    if (!core_->memory) return;
    if (const std::optional<std::string> text = core_->memory->read()) core_->load(*text);
    core_->savedPlayTime = core_->playTime;
}

NetworkStats SimulatedAdNetwork::stats() const {
    std::lock_guard lock(core_->m);
    NetworkStats s = core_->stats;
    s.playSeconds = core_->playTime;
    return s;
}

// --- The network's memory ------------------------------------------------------------------

namespace {

// Written whole to a file beside it and renamed over it, so a kill leaves the old or the new.
class NetworkFile final : public NetworkMemory {
public:
    explicit NetworkFile(std::string path) : path_(std::move(path)) {}
    // Through C's stdio, as every file of the game (iostreams would bring their locales into
    // the browser's module).
    std::optional<std::string> read() override {
        std::FILE* in = std::fopen(path_.c_str(), "rb");
        if (!in) return std::nullopt;
        std::string text;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
        const bool failed = std::ferror(in) != 0;
        std::fclose(in);
        if (failed) return std::nullopt;
        return text;
    }
    void write(const std::string& text) override {
        const std::string temporary = path_ + ".new";
        std::FILE* out = std::fopen(temporary.c_str(), "wb");
        if (!out) return;
        const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        if (std::fclose(out) != 0 || !written) return;
        std::rename(temporary.c_str(), path_.c_str());
    }

private:
    std::string path_;
};

}  // namespace

std::shared_ptr<NetworkMemory> networkFileBesideStore(const std::string& storePath) {
    if (storePath == ":memory:") return nullptr;
    const std::size_t slash = storePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : storePath.substr(0, slash + 1);
    return std::make_shared<NetworkFile>(folder + "ad-network.json");
}

// --- The game's network -----------------------------------------------------------------

namespace {

double seconds(const char* flag, std::string_view v) {
    const double d = engine::parseFlagDouble(flag, v);
    if (d < 0) throw engine::FlagError{flag, "'" + std::string(v) + "' must be 0 or more seconds"};
    return d;
}

std::string percent(double part, double whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", whole > 0 ? 100 * part / whole : 0.0);
    return text;
}

std::string secondsText(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", s);
    return text;
}

}  // namespace

SimulatedAds::SimulatedAds()
    : memoryMaker_(networkFileBesideStore), slot_(std::make_shared<AdSdkSlot>([settings = settings_] {
          return std::make_shared<SimulatedAdNetwork>(*settings);
      })) {}

void SimulatedAds::reportWhatWasShown() const {
    const std::shared_ptr<AdSdk> made = slot_->made();
    const auto* net = dynamic_cast<const SimulatedAdNetwork*>(made.get());
    if (!net) return;
    const NetworkStats s = net->stats();
    engine::standardError() << "ads: interstitials shown " << s.interstitialsShown << ", held back by the pacing "
                            << s.interstitialsHeldBack << "; videos shown " << s.videosShown << "; "
                            << secondsText(s.coveredSeconds) << " s of " << secondsText(s.clockSeconds)
                            << " s under full-screen ads (" << percent(s.coveredSeconds, s.clockSeconds) << " %); "
                            << secondsText(s.playSeconds) << " s of play since a fresh install\n";
}

void SimulatedAds::configurePacing(std::optional<double> firstAfter, std::optional<double> minInterval,
                                   std::optional<double> showDelay) {
    Pacing& p = settings_->pacing;
    if (firstAfter && !given_.firstAfter) p.firstAfter = *firstAfter;
    if (minInterval && !given_.minInterval) p.minInterval = *minInterval;
    if (showDelay && !given_.showDelay) p.showDelay = *showDelay;
}

void SimulatedAds::addFlags(engine::Runner& runner) {
    SimulatedAds* self = this;
    runner.flags().add({"--ads-delay", "S", "seconds an ad takes to load on the simulated ad network (default 1)",
                        [self](std::string_view v) { self->settings_->loadDelay = seconds("--ads-delay", v); }});
    runner.flags().add({"--ads-fill", "RATE", "share of ad requests the simulated network fills, 0 to 1 (default 1)",
                        [self](std::string_view v) {
                            const double f = engine::parseFlagDouble("--ads-fill", v);
                            if (f < 0 || f > 1)
                                throw engine::FlagError{"--ads-fill", "'" + std::string(v) + "' must be in [0, 1]"};
                            self->settings_->fillRate = f;
                        }});
    struct PacingFlag {
        const char* name;
        const char* help;
        std::optional<double> GivenPacing::*given;
        double Pacing::*value;
    };
    static const PacingFlag kPacingFlags[] = {
        {"--ads-first-after",
         "seconds of play since a fresh install before the ad network shows its first interstitial (default 180; 0 "
         "with the two below: every interstitial asked for is shown at once)",
         &GivenPacing::firstAfter, &Pacing::firstAfter},
        {"--ads-min-interval", "seconds of play between two interstitials (default 90)", &GivenPacing::minInterval,
         &Pacing::minInterval},
        {"--ads-show-delay", "seconds from the game's request until an interstitial comes up (default 0.8)",
         &GivenPacing::showDelay, &Pacing::showDelay},
    };
    for (const PacingFlag& f : kPacingFlags) {
        runner.flags().add({f.name, "S", f.help, [self, flag = &f](std::string_view v) {
                                const double d = seconds(flag->name, v);
                                self->given_.*(flag->given) = d;
                                self->settings_->pacing.*(flag->value) = d;
                            }});
    }
    runner.flags().add({"--ads-report", "",
                        "on exit, one line on stderr: the ads shown and held back, and the time under full-screen ads",
                        [self](std::string_view) { self->report_ = true; }});
    // The network's memory lies beside the store, whose path is known once the flags are read;
    // the network takes it before the first frame, when the game has not asked it for anything.
    runner.addBeforeFrame([self, &runner](engine::Engine&, std::int64_t frame) {
        if (frame != 0) return;
        if (auto* net = dynamic_cast<SimulatedAdNetwork*>(self->slot_->get().get()))
            net->useMemory(self->memoryMaker_(runner.storePath()));
    });
    // The network's thread ends before the game does (the engine, and with it the channel,
    // goes right after the exit steps).
    runner.addAtExit([self](engine::Engine&) {
        self->slot_->shutdown();
        if (self->report_) self->reportWhatWasShown();
    });
}

}  // namespace ads
