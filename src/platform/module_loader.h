// SPDX-License-Identifier: GPL-3.0-or-later
// The module loader: loads module files into slots (empty container clips) without ever
// making the main thread wait, and unloads them again so that nothing of them is left.
// Reading, unpacking and decoding run on a worker thread; a module enters its slot on the
// main thread, between two events, as the slot's one child named "module".
#pragma once

#include "platform/catalogue.h"
#include "platform/module_limits.h"
#include "platform/runtime.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace koravi {

struct ModuleContent;

/// The program's own document, read at once on the calling thread with the modules' reader
/// and their limits, its voices in `language` as a module's are; nothing when it cannot be
/// read, with the reason in `error`.
struct Document {
    std::shared_ptr<const Library> library;
    std::string root;
};
/// With `catalogue`, its texts are translated as a module's are (see Modules::setCatalogue).
std::optional<Document> readDocument(const std::filesystem::path& path, std::string* error,
                                     const ModuleLimits& limits = {}, const Catalogue* catalogue = nullptr,
                                     const std::string& language = {});

/// Names one load for unload(); an empty handle names none.
struct LoadHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const LoadHandle&) const = default;
};

class Modules : public Service, private Animator {
public:
    explicit Modules(Runtime& runtime);
    ~Modules() override;

    /// Relative paths are resolved against this; the application root unless set.
    void setRoot(std::filesystem::path root) { root_ = std::move(root); }
    const std::filesystem::path& root() const { return root_; }
    /// Limits for loads started from now on.
    void setLimits(const ModuleLimits& limits) { limits_ = limits; }

    /// The language the lesson speaks, as a catalogue names it ("en", "it", "pt_BR"):
    /// the texts and voices of the modules loaded from now on are that language's.
    void setLanguage(std::string language) { language_ = std::move(language); }
    const std::string& language() const { return language_; }
    /// The language's translations: each text of a module loaded from now on is looked up
    /// by its module's stem and its symbol ("Koravi_S3|title"), on the loader's thread;
    /// one without a translation stays as written. Null: as written.
    void setCatalogue(std::shared_ptr<const Catalogue> catalogue) { catalogue_ = std::move(catalogue); }
    const Catalogue* catalogue() const { return catalogue_.get(); }
    /// A text of the program's own, translated by `context`, or as it is.
    std::string translate(std::string_view context, std::string_view text) const
    {
        return catalogue_ ? catalogue_->translate(context, text) : std::string(text);
    }

    /// Starts loading the module at `path` ("modules/Koravi_S3" or "writing - Copy";
    /// ".kvm" is added unless the name ends with it) into `slot`, replacing what the slot
    /// held. Returns at once; the module shows when it has arrived and runs from its frame 1.
    /// A module that cannot be loaded leaves the slot empty and is reported once on stderr.
    LoadHandle load(const std::string& path, Clip& slot);
    /// Starts reading the module at `path` before any slot asks for it: the next load() of the
    /// same file takes it over as far as it has come. Nothing of it shows until then. One
    /// module at a time is read ahead; a further call while one waits does nothing.
    void preload(const std::string& path);
    /// Afterwards nothing of the module shows, runs or sounds, and the screen-wide handlers
    /// it bound are gone; a load still under way is dropped when it arrives.
    void unload(LoadHandle handle);

    /// Puts every module that has arrived into its slot; the event loop's animation steps
    /// do this by themselves.
    void deliver();
    /// Waits in real time, at most `timeout`, until no load is pending, delivering what
    /// arrives. True when none is pending.
    bool wait(std::chrono::milliseconds timeout);

    /// Whether a module has arrived and waits to be put into its slot: the event loop then
    /// delivers it at once instead of waiting for the next frame.
    bool arriving() const { return active(); }

    /// Whether a load has neither shown nor failed yet.
    bool pending() const;
    enum class State { Loading, Shown };
    struct Status {
        std::string stem;
        std::string slot; ///< the slot's path
        State state;
    };
    /// The loads that are loading or shown, oldest first.
    std::vector<Status> status() const;
    /// The module clip of a load that has shown; null before, and after its unload.
    Clip* module(LoadHandle handle) const;
    /// Whether a module is still being prepared, or its sounds decoded, on some thread,
    /// perhaps one a loader that has ended let go of: the program then ends without tearing
    /// down the libraries it uses.
    static bool preparing();

private:
    struct Job; // shared with the worker
    struct Arrival {
        uint64_t id = 0;
        std::unique_ptr<ModuleContent> content; ///< null when the load failed
        std::string error;
    };
    struct Load {
        std::string stem;
        std::string file; ///< as resolved, for the report
        ClipId slot = 0;   ///< none while read ahead and not yet asked for
        ClipId module = 0; ///< once shown
        std::shared_ptr<Job> job;
        std::unique_ptr<ModuleContent> content; ///< arrived, not yet in its slot
    };

    std::filesystem::path resolve(const std::string& path) const;
    /// Queues the reading of `file` for `slot` (0: read ahead); the load's id, 0 on failure.
    uint64_t start(const std::filesystem::path& file, ClipId slot);
    void step(double now) override;
    bool active() const override;
    /// Moves what the worker has finished into the loads; drops what nobody waits for.
    void takeArrivals();
    /// Puts an arrived module into its slot.
    void finish(uint64_t id, Load& load);
    void forget(uint64_t id);
    void clipGone(Clip& clip);
    struct Shared; // the queue, the arrivals and their locks
    struct Worker; // the thread that takes the queue

    Runtime& runtime_;
    std::filesystem::path root_;
    ModuleLimits limits_;
    std::string language_ = "en";
    std::shared_ptr<const Catalogue> catalogue_;
    uint64_t nextId_ = 1;
    uint64_t preloaded_ = 0; ///< the load read ahead and not yet asked for
    std::map<uint64_t, Load> loads_; ///< main thread only; by id, so oldest first
    std::unordered_map<ClipId, uint64_t> bySlot_;
    std::unordered_map<ClipId, uint64_t> byModule_;
    /// The modules that entered their slots since the last delivery hold their sounds'
    /// decoding back until it, so that their first picture comes first.
    std::vector<std::shared_ptr<void>> soundsHeld_;

    // Shared with the worker threads; a module abandoned still being prepared holds on to
    // it after the loader has gone.
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Worker> worker_;
};

} // namespace koravi
