// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/module_sounds.h"

#include "platform/internal/cores.h"
#include "platform/internal/module_archive.h"
#include "platform/internal/module_fault.h"
#include "platform/internal/module_format.h"
#include "platform/internal/sound_decode.h"
#include "platform/symbol.h"

#include <algorithm>
#include <map>
#include <span>
#include <system_error>

namespace koravi {

using namespace manifest;

ModuleSounds::ModuleSounds(Archive& archive, const ModuleLimits& limits, std::vector<std::string> languages,
                           Library& library)
    : archive_(archive), limits_(limits), languages_(std::move(languages)), library_(library)
{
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
    next_ = files_.size();
    join();
}

void ModuleSounds::join()
{
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
}

void ModuleSounds::start(const Json& sounds, const std::string& where)
{
    if (!sounds.is_object())
        moduleFault(where, "must be an object of sound names and files");
    // One file named under many names is decoded once.
    std::map<std::string, size_t> byPath;
    for (auto& [name, file] : sounds.items()) {
        std::string path = recording(assetPath(file, at(where, name)));
        auto [it, added] = byPath.emplace(path, files_.size());
        if (added)
            files_.push_back({path, archive_.read(path, at(where, name)), name, nullptr, {}, 0});
        names_.emplace_back(name, it->second);
        library_.sounds[name] = nullptr; // named now, so symbols may refer to it; filled in by finish()
    }
    if (files_.empty())
        return;
    // Decoding is most of a load's time, and each file stands alone: a few threads share
    // it. The decoded total is bounded, as a few kilobytes of Vorbis can stand for minutes
    // of samples: each decode may use what is left when it starts, so a module past the
    // bound costs at most a few times the bound before it is refused.
    prepareSoundDecoding();
    size_t helpers = std::min<size_t>({files_.size(), 3, size_t(usableCores() - 1)});
    try {
        for (size_t t = 0; t < helpers; ++t)
            threads_.emplace_back([this] {
                nameThread("koravi-decode");
                decode();
            });
    } catch (const std::system_error&) {
        // Fewer threads than hoped: finish() decodes what is left.
    }
}

void ModuleSounds::decode()
{
    constexpr double kBytesPerSecond = double(SoundData::kRate) * SoundData::kChannels * sizeof(int16_t);
    for (size_t i; (i = next_++) < files_.size();) {
        File& f = files_[i];
        uint64_t total = used_.load();
        double left = total >= limits_.soundBytes ? 0 : double(limits_.soundBytes - total) / kBytesPerSecond;
        f.cap = std::min(limits_.soundSeconds, left);
        std::span<const uint8_t> data{reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size()};
        if (auto sound = decodeSound(data, &f.error, f.cap)) {
            sound->file = f.path;
            used_ += sound->samples.size() * sizeof(int16_t);
            f.sound = std::move(sound);
        }
    }
}

void ModuleSounds::finish()
{
    decode(); // whatever no thread has taken yet
    join();
    uint64_t total = 0;
    for (File& f : files_) {
        std::span<const uint8_t> data{reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size()};
        // Only the total's limit, not the sound itself, stands in the way of this one.
        bool overTotal = f.sound ? total + f.sound->samples.size() * sizeof(int16_t) > limits_.soundBytes
                                 : f.cap < limits_.soundSeconds && decodeSound(data, nullptr, limits_.soundSeconds);
        if (overTotal)
            moduleFault(f.path, "the module's sounds decode to more than " + std::to_string(limits_.soundBytes) +
                                    " bytes in all");
        if (!f.sound)
            moduleFault(f.path, f.error);
        total += f.sound->samples.size() * sizeof(int16_t);
    }
    for (auto& [name, index] : names_)
        library_.sounds[name] = files_[index].sound;
}

} // namespace koravi
