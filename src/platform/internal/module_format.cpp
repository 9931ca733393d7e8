// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a module's manifest through nlohmann-json, checked field by field so that a
// fault names where it is, then the assets it names; the archive itself is module_archive's.
#include "platform/internal/module_format.h"

#include "platform/internal/module_archive.h"
#include "platform/internal/module_fault.h"
#include "platform/sound_data.h"
#include "platform/internal/sound_decode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <map>
#include <system_error>
#include <thread>

namespace koravi {

using Json = nlohmann::json;

namespace {

// ---- Typed access to the manifest, with the place of every fault -----------------------------

std::string at(const std::string& where, const std::string& key) { return where.empty() ? key : where + "." + key; }
std::string at(const std::string& where, size_t index) { return where + "[" + std::to_string(index) + "]"; }

void allowOnly(const Json& object, std::initializer_list<std::string_view> keys, const std::string& where)
{
    if (!object.is_object())
        moduleFault(where, "must be an object");
    for (auto& [key, value] : object.items())
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            moduleFault(where, "unknown field '" + key + "'");
}

const Json* member(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

double number(const Json& v, const std::string& where)
{
    if (!v.is_number())
        moduleFault(where, "must be a number");
    double d = v.get<double>();
    if (!std::isfinite(d))
        moduleFault(where, "must be a finite number");
    return d;
}

double number(const Json& object, const char* key, double fallback, const std::string& where)
{
    const Json* v = member(object, key);
    return v ? number(*v, at(where, key)) : fallback;
}

int64_t integer(const Json& v, const std::string& where)
{
    double d = number(v, where);
    if (d != std::trunc(d) || std::abs(d) > 1e9)
        moduleFault(where, "must be a whole number");
    return int64_t(d);
}

std::string text(const Json& v, const std::string& where)
{
    if (!v.is_string())
        moduleFault(where, "must be a string");
    return v.get<std::string>();
}

bool boolean(const Json& object, const char* key, bool fallback, const std::string& where)
{
    const Json* v = member(object, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        moduleFault(at(where, key), "must be true or false");
    return v->get<bool>();
}

uint32_t colour(const Json& object, const char* key, uint32_t fallback, const std::string& where)
{
    const Json* v = member(object, key);
    if (!v)
        return fallback;
    std::string s = text(*v, at(where, key));
    bool ok = s.size() == 7 && s[0] == '#' &&
              std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!ok)
        moduleFault(at(where, key), "must be a colour written #RRGGBB");
    return uint32_t(std::stoul(s.substr(1), nullptr, 16));
}

/// A frame given as a number or as a label of the timeline ("sl2"); in range.
int frameRef(const Json& v, const Timeline& timeline, const std::string& where)
{
    int64_t frame = 0;
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        if (!s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            frame = s.size() > 9 ? -1 : std::stoll(s);
        } else if (auto f = timeline.frameOf(s)) {
            frame = *f;
        } else {
            moduleFault(where, "no frame labelled '" + s + "'");
        }
    } else {
        frame = integer(v, where);
    }
    if (frame < 1 || frame > timeline.frameCount)
        moduleFault(where, "frame " + std::to_string(frame) + " is outside the timeline's 1 to " +
                         std::to_string(timeline.frameCount));
    return int(frame);
}

std::string assetPath(const Json& v, const std::string& where)
{
    std::string path = text(v, where);
    if (!safeEntryName(path) || path.back() == '/')
        moduleFault(where, "'" + path + "' is not a plain relative path inside the module");
    return path;
}

// ---- The reader --------------------------------------------------------------------------

class Reader {
public:
    Reader(Archive& archive, const ModuleLimits& limits, const std::string& language, ModuleContent& out)
        : archive_(archive), limits_(limits), languages_(voiceLanguages(language)), out_(out)
    {
    }

    void read()
    {
        std::string source = archive_.read("manifest.json", "");
        Json manifest;
        try {
            manifest = Json::parse(source);
        } catch (const Json::parse_error& e) {
            moduleFault("manifest.json", std::string("not valid JSON: ") + e.what());
        }
        const std::string where = "manifest.json";
        allowOnly(manifest, {"format", "version", "root", "sounds", "symbols"}, where);
        const Json* format = member(manifest, "format");
        if (!format || !format->is_string() || format->get<std::string>() != kModuleFormat)
            moduleFault(at(where, "format"), "must be \"" + std::string(kModuleFormat) + "\"");
        const Json* version = member(manifest, "version");
        if (!version)
            moduleFault(at(where, "version"), "is missing");
        if (!version->is_number() || version->get<double>() != kModuleVersion)
            moduleFault(at(where, "version"), "version " + version->dump() + " is not the version this program reads (" +
                                            std::to_string(kModuleVersion) + ")");

        if (const Json* sounds = member(manifest, "sounds"))
            startSounds(*sounds, at(where, "sounds"));

        const Json* symbols = member(manifest, "symbols");
        if (!symbols || !symbols->is_object() || symbols->empty())
            moduleFault(at(where, "symbols"), "must be an object naming at least one symbol");
        for (auto& [name, def] : symbols->items())
            readSymbol(name, def, at(at(where, "symbols"), name));

        const Json* root = member(manifest, "root");
        if (!root)
            moduleFault(at(where, "root"), "is missing");
        out_.root = text(*root, at(where, "root"));
        if (!out_.library->find(out_.root))
            moduleFault(at(where, "root"), "no symbol '" + out_.root + "'");

        finishSounds();
        checkReferences(at(where, "symbols"));
        std::map<std::string, int> state;
        std::map<std::string, uint64_t> sizes;
        uint64_t clips = unfold(out_.root, 1, state, sizes);
        if (clips > limits_.clips)
            moduleFault(at(where, "root"), "the symbol '" + out_.root + "' would make more than " +
                                         std::to_string(limits_.clips) + " clips");
    }

private:
    /// Starts decoding the module's sounds on a few threads, which work while the symbols
    /// are read; finishSounds() waits for them.
    void startSounds(const Json& sounds, const std::string& where)
    {
        if (!sounds.is_object())
            moduleFault(where, "must be an object of sound names and files");
        auto& d = decoding_;
        // One file named under many names is decoded once.
        std::map<std::string, size_t> byPath;
        for (auto& [name, file] : sounds.items()) {
            std::string path = recording(assetPath(file, at(where, name)));
            auto [it, added] = byPath.emplace(path, d.files.size());
            if (added)
                d.files.push_back({path, archive_.read(path, at(where, name)), name, nullptr, {}, 0});
            d.names.emplace_back(name, it->second);
            out_.library->sounds[name] = nullptr; // named now, so symbols may refer to it; filled in by finishSounds()
        }
        if (d.files.empty())
            return;
        // Decoding is most of a load's time, and each file stands alone: a few threads share
        // it. The decoded total is bounded, as a few kilobytes of Vorbis can stand for minutes
        // of samples: each decode may use what is left when it starts, so a module past the
        // bound costs at most a few times the bound before it is refused.
        prepareSoundDecoding();
        size_t helpers = std::min<size_t>(d.files.size(), 3);
        try {
            for (size_t t = 0; t < helpers; ++t)
                d.threads.emplace_back([this] { decodeSounds(); });
        } catch (const std::system_error&) {
            // Fewer threads than hoped: finishSounds() decodes what is left.
        }
    }

    /// The recording of `path` in the wanted language when the module holds one; the
    /// module's own file otherwise.
    std::string recording(const std::string& path) const
    {
        for (const std::string& language : languages_)
            if (std::string entry = voiceEntry(language, path); archive_.has(entry))
                return entry;
        return path;
    }

    void decodeSounds()
    {
        auto& d = decoding_;
        constexpr double kBytesPerSecond = double(SoundData::kRate) * SoundData::kChannels * sizeof(int16_t);
        for (size_t i; (i = d.next++) < d.files.size();) {
            SoundFile& f = d.files[i];
            uint64_t total = d.used.load();
            double left = total >= limits_.soundBytes ? 0 : double(limits_.soundBytes - total) / kBytesPerSecond;
            f.cap = std::min(limits_.soundSeconds, left);
            std::span<const uint8_t> data{reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size()};
            if (auto sound = decodeSound(data, &f.error, f.cap)) {
                sound->file = f.path;
                d.used += sound->samples.size() * sizeof(int16_t);
                f.sound = std::move(sound);
            }
        }
    }

    void finishSounds()
    {
        auto& d = decoding_;
        decodeSounds(); // whatever no thread has taken yet
        d.join();
        uint64_t total = 0;
        for (SoundFile& f : d.files) {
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
        for (auto& [name, index] : d.names)
            out_.library->sounds[name] = d.files[index].sound;
    }

    void readSymbol(const std::string& name, const Json& def, const std::string& where)
    {
        allowOnly(def, {"frames", "stopped", "button", "labels", "class", "params", "actions", "sounds", "art", "layers"},
                  where);
        if (name.empty() || name.find('/') != std::string::npos)
            moduleFault(where, "a symbol's name must be non-empty and hold no '/'");
        Symbol symbol;
        symbol.name = name;
        Timeline& tl = symbol.timeline;
        if (const Json* frames = member(def, "frames")) {
            int64_t n = integer(*frames, at(where, "frames"));
            if (n < 1 || n > limits_.frames)
                moduleFault(at(where, "frames"), "must be 1 to " + std::to_string(limits_.frames));
            tl.frameCount = int(n);
        }
        symbol.stopped = boolean(def, "stopped", false, where);
        symbol.button = boolean(def, "button", false, where);

        if (const Json* labels = member(def, "labels")) {
            if (!labels->is_object())
                moduleFault(at(where, "labels"), "must be an object of labels and frames");
            for (auto& [label, frame] : labels->items()) {
                std::string w = at(at(where, "labels"), label);
                if (label.empty() || std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    moduleFault(w, "a label must not be empty or a number");
                int64_t f = integer(frame, w);
                if (f < 1 || f > tl.frameCount)
                    moduleFault(w, "frame " + std::to_string(f) + " is outside the timeline's 1 to " +
                                 std::to_string(tl.frameCount));
                tl.labels[label] = int(f);
            }
        }

        if (const Json* cls = member(def, "class")) {
            symbol.logicClass = text(*cls, at(where, "class"));
            if (symbol.logicClass.empty())
                moduleFault(at(where, "class"), "must not be empty");
            out_.logicClasses.emplace_back(symbol.logicClass, name);
        }
        if (const Json* params = member(def, "params")) {
            if (!params->is_object())
                moduleFault(at(where, "params"), "must be an object");
            for (auto& [key, value] : params->items()) {
                if (value.is_string())
                    symbol.params.set(key, value.get<std::string>());
                else if (value.is_number() || value.is_boolean())
                    symbol.params.set(key, value.dump());
                else
                    moduleFault(at(at(where, "params"), key), "must be a number, a string or true or false");
            }
        }
        if (const Json* actions = member(def, "actions")) {
            if (!actions->is_object())
                moduleFault(at(where, "actions"), "must be an object of frames and action names");
            for (auto& [frame, action] : actions->items()) {
                std::string w = at(at(where, "actions"), frame);
                int f = frameRef(Json(frame), tl, w);
                std::string a = text(action, w);
                if (a.empty())
                    moduleFault(w, "names no action");
                if (symbol.logicClass.empty() && a != kStopAction)
                    moduleFault(w, "only '" + std::string(kStopAction) + "' needs no logic class ('class')");
                if (!symbol.frameActions.emplace(f, a).second)
                    moduleFault(w, "frame " + std::to_string(f) + " already carries an action");
            }
        }
        if (const Json* sounds = member(def, "sounds")) {
            if (!sounds->is_object())
                moduleFault(at(where, "sounds"), "must be an object of frames and sound names");
            for (auto& [frame, names] : sounds->items()) {
                std::string w = at(at(where, "sounds"), frame);
                int f = frameRef(Json(frame), tl, w);
                auto add = [&](const Json& n, const std::string& ww) {
                    std::string s = text(n, ww);
                    if (!out_.library->sounds.count(s))
                        moduleFault(ww, "no sound '" + s + "' in the module's sounds");
                    tl.sounds[f].push_back(s);
                };
                if (names.is_array()) {
                    for (size_t i = 0; i < names.size(); ++i)
                        add(names[i], at(w, i));
                } else {
                    add(names, w);
                }
            }
        }

        std::optional<TextArt> textArt;
        if (const Json* art = member(def, "art"))
            symbol.graphic = readArt(*art, at(where, "art"), textArt);

        if (const Json* layers = member(def, "layers")) {
            if (!layers->is_array())
                moduleFault(at(where, "layers"), "must be a list of layers, bottom first");
            int depth = 0;
            for (size_t i = 0; i < layers->size(); ++i) {
                const Json& layer = (*layers)[i];
                std::string w = at(at(where, "layers"), i);
                allowOnly(layer, {"name", "spans"}, w);
                if (const Json* n = member(layer, "name"))
                    text(*n, at(w, "name"));
                const Json* spans = member(layer, "spans");
                if (!spans || !spans->is_array())
                    moduleFault(at(w, "spans"), "must be a list of children");
                for (size_t j = 0; j < spans->size(); ++j)
                    tl.children.push_back(readSpan((*spans)[j], tl, depth++, at(at(w, "spans"), j)));
            }
        }

        if (out_.library->find(name))
            moduleFault(where, "the symbol is defined twice");
        Symbol& stored = out_.library->add(std::move(symbol));
        if (textArt) {
            textArt->symbol = &stored;
            out_.texts.push_back(std::move(*textArt));
        }
    }

    /// Setting a text costs about its length times its lines, and a word too long for its
    /// box breaks into a line for every few letters: both are bounded before any is set.
    void checkTextWork(const TextArt& t, const std::string& where)
    {
        uint64_t bytes = t.text.size();
        if (bytes > limits_.textBytes)
            moduleFault(at(where, "text"), "holds " + std::to_string(bytes) + " bytes, more than the limit of " +
                                               std::to_string(limits_.textBytes));
        textBytes_ += bytes;
        if (textBytes_ > limits_.textsBytes)
            moduleFault(at(where, "text"), "the module's texts hold more than the limit of " +
                                               std::to_string(limits_.textsBytes) + " bytes");
        // Counting each byte an em wide gives at least as many lines as the text can take.
        if (t.style.width > 0 && double(bytes) * t.style.size / t.style.width > limits_.textLines)
            moduleFault(at(where, "width"), "is too narrow for its text: it would wrap into more than " +
                                                std::to_string(limits_.textLines) + " lines");
    }

    std::shared_ptr<Graphic> readArt(const Json& art, const std::string& where, std::optional<TextArt>& textArt)
    {
        if (!art.is_object())
            moduleFault(where, "must be an object: {\"svg\": …}, {\"text\": …} or {\"shape\": …}");
        if (member(art, "svg")) {
            allowOnly(art, {"svg"}, where);
            std::string path = assetPath(art["svg"], at(where, "svg"));
            if (auto it = svgs_.find(path); it != svgs_.end())
                return it->second; // one document, one raster, however many symbols show it
            std::string document = archive_.read(path, at(where, "svg"));
            if (auto ref = externalReference(document))
                moduleFault(path, "refers to '" + *ref + "' outside the module; a module holds all it shows");
            std::string error;
            auto graphic = makeSvg(document, &error);
            if (!graphic)
                moduleFault(path, "not a readable SVG document: " + error);
            svgs_[path] = graphic;
            return graphic;
        }
        if (member(art, "text")) {
            allowOnly(art, {"text", "size", "bold", "colour", "align", "width", "outline", "outlineWidth"}, where);
            TextArt t;
            t.text = text(art["text"], at(where, "text"));
            t.style.size = number(art, "size", t.style.size, where);
            if (t.style.size <= 0 || t.style.size > 2000)
                moduleFault(at(where, "size"), "must be above 0 and at most 2000");
            t.style.bold = boolean(art, "bold", false, where);
            t.style.colour = colour(art, "colour", t.style.colour, where);
            t.style.width = number(art, "width", 0, where);
            if (t.style.width < 0 || t.style.width > 100000)
                moduleFault(at(where, "width"), "must be 0 (no wrapping) up to 100000");
            checkTextWork(t, where);
            t.style.outline = colour(art, "outline", t.style.outline, where);
            t.style.outlineWidth = number(art, "outlineWidth", 0, where);
            if (t.style.outlineWidth < 0 || t.style.outlineWidth > 100)
                moduleFault(at(where, "outlineWidth"), "must be 0 (none) up to 100");
            if (const Json* align = member(art, "align")) {
                std::string a = text(*align, at(where, "align"));
                if (a == "left")
                    t.style.align = Align::Left;
                else if (a == "centre")
                    t.style.align = Align::Centre;
                else if (a == "right")
                    t.style.align = Align::Right;
                else
                    moduleFault(at(where, "align"), "must be \"left\", \"centre\" or \"right\"");
            }
            textArt = std::move(t);
            return nullptr;
        }
        if (member(art, "shape")) {
            allowOnly(art, {"shape", "area", "fill", "opacity", "outline", "outlineWidth", "radius"}, where);
            std::string kind = text(art["shape"], at(where, "shape"));
            if (kind != "rectangle" && kind != "ellipse")
                moduleFault(at(where, "shape"), "must be \"rectangle\" or \"ellipse\"");
            const Json* area = member(art, "area");
            if (!area || !area->is_array() || area->size() != 4)
                moduleFault(at(where, "area"), "must be [x, y, width, height]");
            Rect r{number((*area)[0], at(where, "area")), number((*area)[1], at(where, "area")),
                   number((*area)[2], at(where, "area")), number((*area)[3], at(where, "area"))};
            if (r.w < 0 || r.h < 0)
                moduleFault(at(where, "area"), "width and height must not be negative");
            Fill fill;
            fill.colour = colour(art, "fill", 0xFFFFFF, where);
            fill.alpha = number(art, "opacity", 1, where);
            if (fill.alpha < 0 || fill.alpha > 1)
                moduleFault(at(where, "opacity"), "must be 0 to 1");
            fill.outline = colour(art, "outline", fill.outline, where);
            fill.outlineWidth = number(art, "outlineWidth", 0, where);
            double radius = number(art, "radius", 0, where);
            if (fill.outlineWidth < 0 || radius < 0)
                moduleFault(where, "outlineWidth and radius must not be negative");
            auto shape = makeShape(kind == "ellipse" ? Shape::Ellipse : Shape::Rectangle, r, fill, radius);
            if (!saneArtBounds(shape->bounds()))
                moduleFault(where, "the shape reaches beyond " + std::to_string(int(kMaxArtExtent)) + " units");
            return shape;
        }
        moduleFault(where, "must name its kind: \"svg\", \"text\" or \"shape\"");
    }

    /// Reads the placement fields of a key or span into `p`, keeping what they leave out.
    void readPlacement(const Json& v, Placement& p, const std::string& where)
    {
        p.x = number(v, "x", p.x, where);
        p.y = number(v, "y", p.y, where);
        if (const Json* s = member(v, "scale"))
            p.scaleX = p.scaleY = number(*s, at(where, "scale"));
        p.scaleX = number(v, "scaleX", p.scaleX, where);
        p.scaleY = number(v, "scaleY", p.scaleY, where);
        p.rotation = number(v, "rotation", p.rotation, where);
        p.alpha = number(v, "alpha", p.alpha, where);
        if (p.alpha < 0 || p.alpha > 1)
            moduleFault(at(where, "alpha"), "must be 0 to 1");
    }

    ChildSpan readSpan(const Json& def, const Timeline& tl, int depth, const std::string& where)
    {
        allowOnly(def, {"name", "symbol", "frames", "keys", "x", "y", "scale", "scaleX", "scaleY", "rotation", "alpha"},
                  where);
        ChildSpan span;
        span.depth = depth;
        if (const Json* n = member(def, "name"))
            span.name = text(*n, at(where, "name"));
        if (span.name.find('/') != std::string::npos)
            moduleFault(at(where, "name"), "an instance name holds no '/'");
        const Json* sym = member(def, "symbol");
        if (!sym)
            moduleFault(at(where, "symbol"), "is missing");
        span.symbol = text(*sym, at(where, "symbol"));
        span.first = 1;
        span.last = tl.frameCount;
        if (const Json* frames = member(def, "frames")) {
            if (frames->is_array()) {
                if (frames->size() != 2)
                    moduleFault(at(where, "frames"), "must be [first, last] or one frame");
                span.first = frameRef((*frames)[0], tl, at(where, "frames"));
                span.last = frameRef((*frames)[1], tl, at(where, "frames"));
            } else {
                span.first = span.last = frameRef(*frames, tl, at(where, "frames"));
            }
            if (span.last < span.first)
                moduleFault(at(where, "frames"), "the last frame comes before the first");
        }

        Keyframe key;
        key.frame = span.first;
        readPlacement(def, key.placement, where);
        span.keys.push_back(key);
        if (const Json* keys = member(def, "keys")) {
            if (!keys->is_array())
                moduleFault(at(where, "keys"), "must be a list of keyframes");
            for (size_t i = 0; i < keys->size(); ++i) {
                const Json& k = (*keys)[i];
                std::string w = at(at(where, "keys"), i);
                allowOnly(k, {"frame", "x", "y", "scale", "scaleX", "scaleY", "rotation", "alpha", "tween", "ease"}, w);
                const Json* frame = member(k, "frame");
                if (!frame)
                    moduleFault(at(w, "frame"), "is missing");
                Keyframe next = span.keys.back();
                next.frame = frameRef(*frame, tl, at(w, "frame"));
                next.tween = false;
                next.ease = 0;
                if (next.frame < span.first || next.frame > span.last)
                    moduleFault(at(w, "frame"), "lies outside the child's frames");
                readPlacement(k, next.placement, w);
                next.tween = boolean(k, "tween", false, w);
                next.ease = number(k, "ease", 0, w);
                if (next.ease < -1 || next.ease > 1)
                    moduleFault(at(w, "ease"), "must be -1 (ease in) to 1 (ease out)");
                if (next.frame == span.keys.back().frame && span.keys.size() == 1 && i == 0) {
                    span.keys.back() = next; // a key on the first frame refines the span's own placement
                } else if (next.frame <= span.keys.back().frame) {
                    moduleFault(at(w, "frame"), "keys must come in order of frame, one per frame");
                } else {
                    span.keys.push_back(next);
                }
            }
        }
        return span;
    }

    void checkReferences(const std::string& where)
    {
        for (auto& [name, symbol] : out_.library->symbols())
            for (size_t i = 0; i < symbol->timeline.children.size(); ++i) {
                const ChildSpan& span = symbol->timeline.children[i];
                if (!out_.library->find(span.symbol))
                    moduleFault(at(where, name), "the child '" + span.name + "' plays '" + span.symbol +
                                               "', which is no symbol of the module");
            }
    }

    /// Clips that `name` makes with everything it holds; refuses symbols that hold
    /// themselves and nesting past the limit, which would never end or exhaust the stack.
    uint64_t unfold(const std::string& name, int level, std::map<std::string, int>& state,
                    std::map<std::string, uint64_t>& sizes)
    {
        if (auto it = sizes.find(name); it != sizes.end())
            return it->second;
        if (state[name] == 1)
            moduleFault("manifest.json", "the symbol '" + name + "' holds itself");
        if (level > limits_.nesting)
            moduleFault("manifest.json", "symbols nest deeper than " + std::to_string(limits_.nesting) + " levels at '" +
                                       name + "'");
        state[name] = 1;
        uint64_t total = 1;
        for (const ChildSpan& span : out_.library->find(name)->timeline.children) {
            total += unfold(span.symbol, level + 1, state, sizes);
            if (total > limits_.clips)
                break;
        }
        state[name] = 2;
        sizes[name] = total;
        return total;
    }

    struct SoundFile {
        std::string path, bytes, name;
        std::shared_ptr<const SoundData> sound;
        std::string error;
        double cap = 0; ///< the seconds it was decoded up to
    };
    /// The sounds being decoded while the symbols are read. Declared first, so that its
    /// threads are joined before anything they use goes, however the reading ends.
    struct Decoding {
        std::vector<SoundFile> files;
        std::vector<std::pair<std::string, size_t>> names;
        std::atomic<uint64_t> used{0};
        std::atomic<size_t> next{0};
        std::vector<std::thread> threads;
        void join()
        {
            for (std::thread& t : threads)
                t.join();
            threads.clear();
        }
        ~Decoding()
        {
            next = files.size(); // a fault while reading: what is left is not decoded
            join();
        }
    };

    Archive& archive_;
    const ModuleLimits& limits_;
    std::vector<std::string> languages_;
    ModuleContent& out_;
    std::map<std::string, std::shared_ptr<Graphic>> svgs_;
    uint64_t textBytes_ = 0; ///< all its texts so far
    Decoding decoding_; // last: destroyed, and so joined, first
};

} // namespace

std::string voiceEntry(std::string_view language, std::string_view file)
{
    std::string_view id = file.substr(file.find_last_of('/') + 1); // npos + 1: the whole
    if (size_t dot = id.rfind('.'); dot != std::string_view::npos && dot > 0)
        id = id.substr(0, dot);
    return "voice/" + std::string(language) + "/" + std::string(id) + ".ogg";
}

std::vector<std::string> voiceLanguages(std::string_view language)
{
    std::vector<std::string> out;
    // A locale's encoding and modifier name no other recording.
    language = language.substr(0, language.find_first_of(".@"));
    if (language.empty() || !safeEntryName(language) || language.find('/') != std::string_view::npos)
        return out;
    out.emplace_back(language);
    if (size_t territory = language.find_first_of("_-"); territory != std::string_view::npos && territory > 0)
        out.emplace_back(language.substr(0, territory));
    return out;
}

std::unique_ptr<ModuleContent> readModule(std::span<const uint8_t> bytes, const std::string& name,
                                          std::string* error, const ModuleLimits& limits, const std::string& language)
{
    auto out = std::make_unique<ModuleContent>();
    out->library = std::make_shared<Library>();
    out->library->name = name;
    try {
        if (bytes.size() > limits.fileBytes)
            moduleFault("", "the file is larger than the limit of " + std::to_string(limits.fileBytes) + " bytes");
        Archive archive(bytes, limits);
        Reader(archive, limits, language, *out).read();
        return out;
    } catch (const ModuleFault& f) {
        if (error)
            *error = f.message;
    } catch (const std::bad_alloc&) {
        if (error)
            *error = "out of memory while reading";
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
    }
    return nullptr;
}

void setText(TextArt& text, const TextFonts* fonts)
{
    if (text.symbol)
        text.symbol->graphic = makeText(text.text, text.style, fonts);
}

std::optional<Document> readDocument(const std::filesystem::path& path, std::string* error, const ModuleLimits& limits,
                                     const std::string& language)
{
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path, limits.fileBytes, bytes, error))
        return std::nullopt;
    auto content = readModule(bytes, path.stem().string(), error, limits, language);
    if (!content)
        return std::nullopt;
    for (TextArt& t : content->texts)
        setText(t);
    return Document{std::move(content->library), std::move(content->root)};
}

} // namespace koravi
