// SPDX-License-Identifier: GPL-3.0-or-later
// The module loader. One worker thread reads, unpacks and decodes modules, sets their texts
// with a font map of each module's own, and rasterises the artwork of their first frame, so
// that showing them costs the main thread little more than putting them into their slots.
#include "platform/module_loader.h"
#include "platform/internal/host.h"

#include "platform/internal/app_root.h"
#include "platform/internal/cores.h"
#include "platform/graphic.h"
#include "platform/internal/module_format.h"
#include "platform/internal/module_sounds.h"
#include "platform/internal/module_texts.h"

#include <cairo.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <deque>
#include <condition_variable>
#include <functional>
#include <ostream>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace koravi {

struct Modules::Job {
    uint64_t id = 0;
    std::filesystem::path file;
    std::string stem;
    ModuleLimits limits;
    std::shared_ptr<const Catalogue> catalogue;
    std::string language;
    std::function<void()> wake;
    std::atomic<bool> cancelled{false};
};

struct Modules::Shared {
    std::mutex mutex;
    std::condition_variable wakeWorker; ///< a job queued, a job done, or the end
    std::condition_variable arrivedSignal;
    std::deque<std::shared_ptr<Job>> queue;
    std::vector<Arrival> arrived;
    bool stopping = false;
    int running = 0; ///< preparing threads, abandoned ones too
    std::condition_variable finished;
};

struct Modules::Worker {
    std::thread thread;
    /// Takes the jobs one by one, each on a thread of its own that it waits for no longer
    /// than the job's limit allows.
    static void supervise(const std::shared_ptr<Shared>& shared);
    /// Reads and prepares one module and hands it over, or drops it if nobody waits for it.
    static void prepare(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Job>& job);
};

namespace {
/// Preparing threads of every loader; see Modules::preparing.
std::atomic<int> preparingThreads{0};
/// How long the end of the loader waits for a module it has let go of to stop.
constexpr auto kLetGoWait = std::chrono::milliseconds(500);
} // namespace

bool Modules::preparing() { return preparingThreads > 0 || ModuleSounds::decoding(); }

namespace {

/// Where a symbol's artwork shows on the first frame.
struct Visit {
    const Symbol* symbol;
    Matrix toStage;
};

void collectVisits(const Library& library, const std::string& symbol, const Matrix& toStage, int level,
                   int nesting, std::vector<Visit>& out)
{
    const Symbol* s = library.find(symbol);
    if (!s || level > nesting)
        return;
    out.push_back({s, toStage});
    for (const ChildSpan& span : s->timeline.children) {
        if (!span.covers(1))
            continue;
        Placement p = span.placementAt(1);
        Matrix local = Matrix::placement(p.x, p.y, p.scaleX, p.scaleY, p.rotation);
        collectVisits(library, span.symbol, toStage * local, level + 1, nesting, out);
    }
}

/// The first drawing on the main thread then only copies: each graphic keeps its raster.
void rasterise(const Graphic& graphic, const Matrix& toStage)
{
    if (graphic.bounds().empty())
        return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_matrix_t m{toStage.a, toStage.b, toStage.c, toStage.d, 0, 0};
    cairo_set_matrix(cr, &m);
    graphic.draw(cr, 1);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    graphic.hits(graphic.bounds().centre()); // and the shape that hit tests read
}

std::string stemOf(const std::filesystem::path& file)
{
    std::string name = file.filename().string();
    if (name.size() > kModuleExtension.size() && name.ends_with(kModuleExtension))
        name.resize(name.size() - kModuleExtension.size());
    return name;
}

} // namespace

void prepareFirstFrame(const Library& library, const std::string& symbol, std::vector<TextArt>* texts,
                       const TextFonts* fonts, const std::atomic<bool>* cancelled, int nesting)
{
    auto stop = [cancelled] { return cancelled && cancelled->load(); };
    std::vector<Visit> visits;
    collectVisits(library, symbol, Matrix{}, 1, nesting, visits); // the root is level 1, as the reader counts
    // One graphic may show at several sizes, and one SVG under several symbols: each graphic
    // is rasterised by one thread only. A text's graphic is made here, so texts go by symbol.
    std::unordered_set<const Symbol*> textSymbols;
    if (texts)
        for (const TextArt& t : *texts)
            textSymbols.insert(t.symbol);
    struct Work {
        const Graphic* graphic;
        std::vector<Matrix> placements;
        double pixels = 0;
    };
    std::vector<Work> art;
    std::unordered_map<const Graphic*, size_t> byGraphic;
    std::vector<Visit> textVisits;
    for (const Visit& v : visits) {
        if (textSymbols.count(v.symbol)) {
            textVisits.push_back(v);
            continue;
        }
        const Graphic* g = v.symbol->graphic.get();
        if (!g)
            continue;
        auto [it, added] = byGraphic.emplace(g, art.size());
        if (added)
            art.push_back({g, {}, 0});
        Work& w = art[it->second];
        w.placements.push_back(v.toStage);
        Rect b = g->bounds();
        w.pixels += b.w * b.h * std::abs(v.toStage.a * v.toStage.d - v.toStage.b * v.toStage.c);
    }
    // The biggest first, so that no thread is left with a backdrop at the end.
    std::sort(art.begin(), art.end(), [](const Work& x, const Work& y) { return x.pixels > y.pixels; });
    std::atomic<size_t> next{0};
    auto work = [&] {
        try {
            for (size_t i; !stop() && (i = next++) < art.size();)
                for (const Matrix& m : art[i].placements)
                    rasterise(*art[i].graphic, m);
        } catch (const std::bad_alloc&) {
            // Not prepared: it is rasterised when first drawn instead.
        }
    };
    std::vector<std::thread> helpers;
    size_t wanted = std::min<size_t>({art.size() > 1 ? art.size() - 1 : 0, 3, size_t(usableCores() - 1)});
    try {
        while (helpers.size() < wanted)
            helpers.emplace_back([&] {
                nameThread("koravi-raster");
                work();
            });
    } catch (const std::system_error&) {
        // Fewer helpers: this thread does the rest.
    }
    if (texts) {
        for (TextArt& t : *texts)
            if (!stop())
                setText(t, fonts);
        texts->clear();
        for (const Visit& v : textVisits)
            if (v.symbol->graphic && !stop())
                rasterise(*v.symbol->graphic, v.toStage);
    }
    work();
    for (std::thread& t : helpers)
        t.join();
}

Modules::Modules(Runtime& runtime)
    : runtime_(runtime), shared_(std::make_shared<Shared>()), worker_(std::make_unique<Worker>())
{
    std::string error;
    if (auto root = applicationRoot(&error)) {
        root_ = *root;
    } else {
        root_ = std::filesystem::current_path();
        runtime_.report("modules:root", error + "; modules are looked for in " + root_.string());
    }
    runtime_.addAnimator(this);
    runtime_.onClipGone([this](Clip& clip) { clipGone(clip); });
}

Modules::~Modules()
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        for (auto& job : shared_->queue)
            job->cancelled = true;
        shared_->queue.clear();
    }
    for (auto& [id, load] : loads_)
        if (load.job)
            load.job->cancelled = true;
    shared_->wakeWorker.notify_all();
    // The supervisor returns at once. A module still being prepared stops after the text or
    // artwork at hand, which the limits keep short; one that does not stop in time is left
    // to its thread, and the quit does not wait for it.
    if (worker_->thread.joinable())
        worker_->thread.join();
    std::unique_lock lock(shared_->mutex);
    shared_->finished.wait_for(lock, kLetGoWait, [this] { return shared_->running == 0; });
    runtime_.removeAnimator(this);
}

LoadHandle Modules::load(const std::string& path, Clip& slot)
{
    if (!slot.alive()) {
        runtime_.report("modules:dead-slot:" + path, "cannot load '" + path + "' into a slot that has left the screen");
        return {};
    }
    if (auto it = bySlot_.find(slot.id()); it != bySlot_.end())
        unload(LoadHandle{it->second}); // a slot holds one module at most

    std::filesystem::path file = resolve(path);
    if (auto it = loads_.find(preloaded_); it != loads_.end() && it->second.file == file.string()) {
        preloaded_ = 0;
        it->second.slot = slot.id();
        bySlot_[slot.id()] = it->first;
        return LoadHandle{it->first};
    }
    uint64_t id = start(file, slot.id());
    return id ? LoadHandle{id} : LoadHandle{};
}

void Modules::preload(const std::string& path)
{
    if (!preloaded_)
        preloaded_ = start(resolve(path), 0);
}

std::filesystem::path Modules::resolve(const std::string& path) const
{
    std::filesystem::path file(path);
    if (!path.ends_with(kModuleExtension))
        file += std::string(kModuleExtension);
    if (file.is_relative())
        file = root_ / file;
    return file;
}

uint64_t Modules::start(const std::filesystem::path& file, ClipId slot)
{
    uint64_t id = nextId_++;
    auto job = std::make_shared<Job>();
    job->id = id;
    job->file = file;
    job->stem = stemOf(file);
    job->limits = limits_;
    job->catalogue = catalogue_;
    job->language = language_;
    job->wake = host(runtime_).waker();

    Load& entry = loads_[id];
    entry.stem = job->stem;
    entry.file = file.string();
    entry.slot = slot;
    entry.job = job;
    if (slot)
        bySlot_[slot] = id;
    try {
        std::lock_guard lock(shared_->mutex);
        shared_->queue.push_back(std::move(job));
        if (!worker_->thread.joinable())
            worker_->thread = std::thread([shared = shared_] {
                nameThread("koravi-loader");
                Worker::supervise(shared);
            });
    } catch (const std::system_error& e) {
        runtime_.report("modules:thread", std::string("cannot start the module loader's thread: ") + e.what());
        std::lock_guard lock(shared_->mutex);
        shared_->queue.clear();
        forget(id);
        return 0;
    }
    shared_->wakeWorker.notify_all();
    return id;
}

void Modules::unload(LoadHandle handle)
{
    auto it = loads_.find(handle.id);
    if (it == loads_.end())
        return;
    ClipId moduleId = it->second.module;
    forget(handle.id);
    if (Clip* module = runtime_.clip(moduleId)) {
        std::unique_ptr<Clip> owned = module->parent() ? module->parent()->removeChild(*module) : nullptr;
        runtime_.bury(std::move(owned));
        host(runtime_).moduleLeft();
    }
}

void Modules::forget(uint64_t id)
{
    auto it = loads_.find(id);
    if (it == loads_.end())
        return;
    Load& load = it->second;
    if (id == preloaded_)
        preloaded_ = 0;
    if (load.job)
        load.job->cancelled = true; // the worker skips it, or drops what it made
    if (auto s = bySlot_.find(load.slot); s != bySlot_.end() && s->second == id)
        bySlot_.erase(s);
    if (load.module)
        byModule_.erase(load.module);
    loads_.erase(it);
}

void Modules::clipGone(Clip& clip)
{
    // A slot discarded with its frame takes its module and any pending load with it; a
    // module clip buried with its surroundings needs no unload any more.
    if (auto it = bySlot_.find(clip.id()); it != bySlot_.end())
        forget(it->second);
    if (auto it = byModule_.find(clip.id()); it != byModule_.end()) {
        forget(it->second);
        host(runtime_).moduleLeft();
    }
}

void Modules::Worker::supervise(const std::shared_ptr<Shared>& shared)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wakeWorker.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
        if (shared->stopping)
            return;
        std::shared_ptr<Job> job = std::move(shared->queue.front());
        shared->queue.pop_front();
        if (job->cancelled)
            continue;

        auto done = std::make_shared<bool>(false); // guarded by the mutex
        std::thread runner;
        try {
            ++shared->running;
            ++preparingThreads;
            runner = std::thread([shared, job, done] {
                nameThread("koravi-prepare");
                prepare(shared, job);
                std::lock_guard finished(shared->mutex);
                *done = true;
                --shared->running;
                --preparingThreads;
                shared->wakeWorker.notify_all();
                shared->finished.notify_all();
            });
        } catch (const std::system_error&) {
            --shared->running;
            --preparingThreads;
            // No thread to spare: prepared here, without a time limit.
            lock.unlock();
            prepare(shared, job);
            lock.lock();
            continue;
        }
        double limit = job->limits.prepareSeconds;
        limit = limit > 0 ? std::min(limit, 1e6) : 0; // and none for nan
        auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(limit));
        shared->wakeWorker.wait_until(lock, deadline, [&] { return *done || shared->stopping; });
        if (*done) {
            lock.unlock();
            runner.join();
            lock.lock();
            continue;
        }
        // Past its time, or the program ends: its thread is left to finish and drop what it
        // made, and nothing waits for it.
        runner.detach();
        if (shared->stopping)
            return;
        if (!job->cancelled.exchange(true)) {
            Arrival late;
            late.id = job->id;
            std::ostringstream seconds;
            seconds << limit;
            late.error = "reading and preparing it took more than " + seconds.str() + " s; it was abandoned";
            shared->arrived.push_back(std::move(late));
            shared->arrivedSignal.notify_all();
            if (job->wake)
                job->wake();
        }
    }
}

void Modules::Worker::prepare(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Job>& job)
{
    Arrival arrival;
    arrival.id = job->id;
    try {
        std::vector<uint8_t> bytes;
        if (readFileBytes(job->file, job->limits.fileBytes, bytes, &arrival.error))
            arrival.content = readModule(bytes, job->stem, &arrival.error, job->limits, job->language);
        if (arrival.content && job->catalogue)
            translateTexts(*arrival.content, *job->catalogue, job->limits);
        if (arrival.content && !job->cancelled) {
            // A font map per module: the main thread draws these texts while this thread
            // sets the next module's, and no map is ever used by both.
            TextFonts fonts;
            prepareFirstFrame(*arrival.content->library, arrival.content->root, &arrival.content->texts, &fonts,
                              &job->cancelled, job->limits.nesting);
        }
    } catch (const std::exception& e) {
        arrival.content.reset();
        arrival.error = e.what();
    }

    std::unique_lock lock(shared->mutex);
    if (job->cancelled) {
        // Nobody waits for it: what it made is freed here, by the thread that made it.
        lock.unlock();
        arrival.content.reset();
        return;
    }
    shared->arrived.push_back(std::move(arrival));
    shared->arrivedSignal.notify_all();
    if (job->wake && !shared->stopping)
        job->wake();
    if (shared->queue.empty()) {
        // A load leaves much freed memory behind (the archive, decoded files, the
        // decoders' own): give it back while idle rather than keep it resident.
        lock.unlock();
        malloc_trim(0);
    }
}

void Modules::takeArrivals()
{
    std::vector<Arrival> arrived;
    {
        std::lock_guard lock(shared_->mutex);
        arrived.swap(shared_->arrived);
    }
    for (Arrival& a : arrived) {
        auto it = loads_.find(a.id);
        if (it == loads_.end())
            continue; // unloaded while it loaded: dropped
        Load& load = it->second;
        load.job.reset();
        if (!a.content) {
            runtime_.report("module:" + load.file + ":" + a.error,
                            "cannot load the module '" + load.file + "': " + a.error);
            forget(a.id);
            continue;
        }
        // An unknown class would leave the screen unable to answer the child: refuse the
        // module as a whole, like any other fault in it.
        for (auto& [cls, symbol] : a.content->logicClasses) {
            if (!runtime_.logicClasses().find(cls)) {
                runtime_.report("module:" + load.file + ":class:" + cls,
                                "cannot load the module '" + load.file + "': the symbol '" + symbol +
                                    "' names the logic class '" + cls + "', which this program does not have");
                a.content.reset();
                break;
            }
        }
        if (!a.content) {
            forget(a.id);
            continue;
        }
        load.content = std::move(a.content);
    }
}

void Modules::finish(uint64_t id, Load& load)
{
    ModuleContent& content = *load.content; // its texts were set on the worker
    Clip* slot = runtime_.clip(load.slot);
    auto clip = slot ? runtime_.instantiate(content.library, content.root, "module") : nullptr;
    if (clip)
        soundsHeld_.push_back(std::move(content.soundsHold));
    load.content.reset();
    if (!clip) {
        forget(id);
        return;
    }
    Clip& module = *clip;
    load.module = module.id();
    byModule_[module.id()] = id;
    // Entering frame 1 runs the module's first action, which may change the tree.
    host(runtime_).guarded([&] { slot->addChild(std::move(clip)); });
}

void Modules::deliver()
{
    soundsHeld_.clear(); // shown by now: their sounds may be decoded
    for (const std::string& fault : ModuleSounds::takeLateFaults())
        runtime_.report("sound-decode:" + fault, fault);
    takeArrivals();
    std::vector<uint64_t> ready;
    for (auto& [id, load] : loads_)
        if (load.content && load.slot)
            ready.push_back(id);
    for (uint64_t id : ready) {
        auto it = loads_.find(id); // an earlier module's first frame may have unloaded it
        if (it != loads_.end() && it->second.content)
            finish(id, it->second);
    }
    host(runtime_).collect();
}

void Modules::step(double) { deliver(); }

bool Modules::active() const
{
    for (auto& [id, load] : loads_)
        if (load.content && load.slot)
            return true;
    std::lock_guard lock(shared_->mutex);
    return !shared_->arrived.empty();
}

bool Modules::wait(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        deliver();
        if (!pending())
            return true;
        std::unique_lock lock(shared_->mutex);
        if (!shared_->arrivedSignal.wait_until(lock, deadline, [this] { return !shared_->arrived.empty(); })) {
            lock.unlock();
            deliver();
            return !pending();
        }
    }
}

bool Modules::pending() const
{
    for (auto& [id, load] : loads_)
        if (!load.module && load.slot)
            return true;
    return false;
}

std::vector<Modules::Status> Modules::status() const
{
    std::vector<Status> out;
    for (auto& [id, load] : loads_) {
        if (!load.slot)
            continue; // read ahead, asked for by nobody yet
        Clip* slot = runtime_.clip(load.slot);
        out.push_back({load.stem, slot ? slot->path() : std::string(), load.module ? State::Shown : State::Loading});
    }
    return out;
}

Clip* Modules::module(LoadHandle handle) const
{
    auto it = loads_.find(handle.id);
    return it == loads_.end() || !it->second.module ? nullptr : runtime_.clip(it->second.module);
}

} // namespace koravi
