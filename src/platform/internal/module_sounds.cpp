// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/module_sounds.h"

#include "platform/internal/cores.h"
#include "platform/internal/module_archive.h"
#include "platform/internal/module_fault.h"
#include "platform/internal/module_format.h"
#include "platform/internal/sound_decode.h"
#include "platform/symbol.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

namespace koravi {

using namespace manifest;

namespace {

/// Decoding threads of every module; see ModuleSounds::decoding.
std::atomic<int> decodingThreads{0};

std::mutex faultsMutex;
/// What decoding found behind the modules. Never destroyed: a thread may still be decoding
/// while the program ends.
std::vector<std::string>& lateFaults = *new std::vector<std::string>;
std::atomic<bool> anyLateFault{false};

} // namespace

struct ModuleSounds::Job {
    struct File {
        std::string path, bytes;
        std::shared_ptr<SoundData> sound;
        std::unique_ptr<SoundDecoder> decoder; ///< for the samples still to come
        std::string error;
        double cap = 0; ///< the seconds it was opened up to
    };

    double soundSeconds = 0;
    uint64_t soundBytes = 0;
    std::string where;
    std::vector<File> files; ///< fixed before any thread starts
    std::unique_ptr<std::atomic<bool>[]> taken; ///< by file: a thread decodes it
    std::atomic<size_t> nextOpen{0}, nextDecode{0};
    std::atomic<uint64_t> used{0};
    std::atomic<bool> cancelled{false}, handedOver{false};
    std::mutex mutex;
    std::condition_variable allOpen, go;
    size_t opened = 0;     ///< under the mutex
    bool released = false; ///< under the mutex: decoding may begin

    void open(File& f)
    {
        constexpr double kBytesPerSecond = double(SoundData::kRate) * SoundData::kChannels * sizeof(int16_t);
        uint64_t total = used.load();
        double left = total >= soundBytes ? 0 : double(soundBytes - total) / kBytesPerSecond;
        f.cap = std::min(soundSeconds, left);
        if ((f.decoder = SoundDecoder::open(f.bytes, f.cap, f.error))) {
            f.sound = f.decoder->sound();
        } else if (f.error.empty()) {
            std::span<const uint8_t> data{reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size()};
            f.sound = decodeSound(data, &f.error, f.cap);
        }
        if (f.sound) {
            f.sound->file = f.path;
            used += f.sound->samples.size() * sizeof(int16_t);
        }
    }

    /// Opens files until none is left to take.
    void openAll()
    {
        for (size_t i; (i = nextOpen++) < files.size();) {
            open(files[i]);
            std::lock_guard lock(mutex);
            if (++opened == files.size())
                allOpen.notify_all();
        }
    }

    void waitAllOpen()
    {
        std::unique_lock lock(mutex);
        allOpen.wait(lock, [this] { return opened == files.size(); });
    }

    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        go.notify_all();
    }

    void waitReleased()
    {
        std::unique_lock lock(mutex);
        go.wait(lock, [this] { return released || cancelled; });
    }

    void cancel()
    {
        std::lock_guard lock(mutex);
        cancelled = true;
        go.notify_all();
    }

    /// The next recording to decode: one that already plays, else the next in the order
    /// the module lists them; files.size() when none is left.
    size_t take()
    {
        for (size_t i = 0; i < files.size(); ++i) {
            const SoundData* s = files[i].sound.get();
            if (s && s->wanted.load(std::memory_order_relaxed) && s->decoded.load() < s->samples.size() &&
                !taken[i].exchange(true))
                return i;
        }
        for (size_t i; (i = nextDecode++) < files.size();)
            if (!taken[i].exchange(true))
                return i;
        return files.size();
    }

    /// Decodes the opened recordings to their ends, until none is left to take; one is
    /// left off when its module is refused or gone, as nobody would hear it.
    void decodeAll()
    {
        for (size_t i; (i = take()) < files.size();) {
            File& f = files[i];
            if (!f.decoder)
                continue;
            std::string error;
            bool whole = f.decoder->decodeRest(
                [&] { return cancelled.load() || (handedOver.load() && f.sound.use_count() == 1); }, error);
            if (!whole && !cancelled.load()) {
                std::lock_guard lock(faultsMutex);
                lateFaults.push_back("cannot decode the sound '" + f.path + "' of " + where + " to its end: " + error);
                anyLateFault = true;
            }
            f.decoder.reset();
        }
    }
};

ModuleSounds::ModuleSounds(Archive& archive, const ModuleLimits& limits, std::vector<std::string> languages,
                           Library& library)
    : job_(std::make_shared<Job>()), archive_(archive), languages_(std::move(languages)), library_(library)
{
    job_->soundSeconds = limits.soundSeconds;
    job_->soundBytes = limits.soundBytes;
}

std::string ModuleSounds::recording(const std::string& path) const
{
    for (const std::string& language : languages_)
        if (std::string entry = voiceEntry(language, path); archive_.has(entry))
            return entry;
    return path;
}

ModuleSounds::~ModuleSounds()
{
    // Refused, or a fault while reading: its threads leave what they have not begun.
    if (!job_->handedOver)
        job_->cancel();
    else if (!held_)
        job_->release();
}

std::shared_ptr<void> ModuleSounds::hold()
{
    held_ = true;
    struct Hold {
        std::shared_ptr<Job> job;
        ~Hold()
        {
            if (job)
                job->release();
        }
    };
    auto hold = std::make_shared<Hold>();
    hold->job = job_;
    return hold;
}

bool ModuleSounds::decoding() { return decodingThreads > 0; }

std::vector<std::string> ModuleSounds::takeLateFaults()
{
    if (!anyLateFault.load(std::memory_order_relaxed))
        return {};
    std::lock_guard lock(faultsMutex);
    anyLateFault = false;
    return std::exchange(lateFaults, {});
}

void ModuleSounds::start(const Json& sounds, const std::string& where)
{
    if (!sounds.is_object())
        moduleFault(where, "must be an object of sound names and files");
    Job& job = *job_;
    job.where = where;
    // One file named under many names is decoded once.
    std::map<std::string, size_t> byPath;
    for (auto& [name, file] : sounds.items()) {
        std::string path = recording(assetPath(file, at(where, name)));
        auto [it, added] = byPath.emplace(path, job.files.size());
        if (added)
            job.files.push_back({path, archive_.read(path, at(where, name)), nullptr, nullptr, {}, 0});
        names_.emplace_back(name, it->second);
        library_.sounds[name] = nullptr; // named now, so symbols may refer to it; filled in by finish()
    }
    if (job.files.empty())
        return;
    job.taken = std::make_unique<std::atomic<bool>[]>(job.files.size());
    // Decoding is most of a load's time, and each file stands alone: a few threads share
    // it. The decoded total is bounded, as a few kilobytes of Vorbis can stand for minutes
    // of samples: each file may use what is left when it is opened, so a module past the
    // bound costs at most a few times the bound before it is refused.
    prepareSoundDecoding();
    size_t helpers = std::min<size_t>({job.files.size(), 3, size_t(std::max(usableCores() - 1, 1))});
    try {
        for (size_t t = 0; t < helpers; ++t) {
            ++decodingThreads;
            std::thread([job = job_] {
                nameThread("koravi-decode");
                job->openAll();
                job->waitAllOpen();
                job->waitReleased();
                // The rest may take its time: what shows and answers the child comes first.
                setpriority(PRIO_PROCESS, pid_t(gettid()), 10);
                job->decodeAll();
                --decodingThreads;
            }).detach();
            ++helpers_;
        }
    } catch (const std::system_error&) {
        --decodingThreads; // fewer threads than hoped: finish() does what is left
    }
}

void ModuleSounds::finish()
{
    Job& job = *job_;
    job.openAll(); // whatever no thread has taken yet
    job.waitAllOpen();
    if (helpers_ == 0)
        job.decodeAll(); // no thread to decode behind: here, then
    uint64_t total = 0;
    for (Job::File& f : job.files) {
        std::span<const uint8_t> data{reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size()};
        // Only the total's limit, not the sound itself, stands in the way of this one.
        bool overTotal = f.sound ? total + f.sound->samples.size() * sizeof(int16_t) > job.soundBytes
                                 : f.cap < job.soundSeconds && decodeSound(data, nullptr, job.soundSeconds);
        if (overTotal)
            moduleFault(f.path, "the module's sounds decode to more than " + std::to_string(job.soundBytes) +
                                    " bytes in all");
        if (!f.sound)
            moduleFault(f.path, f.error);
        total += f.sound->samples.size() * sizeof(int16_t);
    }
    for (auto& [name, index] : names_)
        library_.sounds[name] = job.files[index].sound;
    for (Job::File& f : job.files)
        std::string().swap(f.bytes); // what decoding behind still needs, its decoder holds
    job.handedOver = true;
}

} // namespace koravi
