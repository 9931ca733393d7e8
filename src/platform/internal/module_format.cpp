// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a module's manifest through nlohmann-json, checked field by field so that a
// fault names where it is, then the assets it names: the art is module_art's, the sounds
// module_sounds', the archive itself module_archive's.
#include "platform/internal/module_format.h"

#include "platform/internal/manifest_fields.h"
#include "platform/internal/module_archive.h"
#include "platform/internal/module_art.h"
#include "platform/internal/module_fault.h"
#include "platform/internal/module_sounds.h"
#include "platform/internal/module_texts.h"

#include <algorithm>
#include <map>

namespace koravi {

using namespace manifest;

namespace {

// Reads the manifest of an opened archive into a ModuleContent, throwing a ModuleFault at the
// first thing wrong. Sounds come first, then the symbols, each with its timeline, logic, actions,
// frame sounds, art and children, because later parts are checked against earlier ones. Children
// may name symbols that come later, so those references wait until all symbols are stored. Last,
// the tree under the root symbol is counted, to refuse symbols that hold themselves and modules
// that would make too many clips. The archive, limits and output are held by reference and must
// outlive the reader.
class Reader {
public:
    // The library in out is dereferenced here, so it must exist before a Reader is made;
    // readModule creates it first.
    Reader(Archive& archive, const ModuleLimits& limits, const std::string& language, ModuleContent& out)
        : archive_(archive), limits_(limits), out_(out), art_(archive, limits),
          sounds_(archive, limits, voiceLanguages(language), *out.library)
    {
    }

    void read()
    {
        const std::string where = "manifest.json";
        Json manifest = parseManifest();
        allowOnly(manifest, {"format", "version", "root", "sounds", "symbols"}, where);
        checkFormat(manifest, where);

        // Sounds go before the symbols because readFrameSounds refuses a name that is not yet
        // among the library's sounds.
        if (const Json* sounds = member(manifest, "sounds"))
            sounds_.start(*sounds, at(where, "sounds"));

        const Json* symbols = member(manifest, "symbols");
        if (!symbols || !symbols->is_object() || symbols->empty())
            moduleFault(at(where, "symbols"), "must be an object naming at least one symbol");
        // The JSON library keeps object members sorted by name, so symbols are read in that order
        // and not as the manifest lists them.
        for (auto& [name, def] : symbols->items())
            readSymbol(name, def, at(at(where, "symbols"), name));

        const Json* root = member(manifest, "root");
        if (!root)
            moduleFault(at(where, "root"), "is missing");
        out_.root = text(*root, at(where, "root"));
        if (!out_.library->find(out_.root))
            moduleFault(at(where, "root"), "no symbol '" + out_.root + "'");

        sounds_.finish();
        out_.soundsHold = sounds_.hold();
        // This must come before unfold, which follows the result of find for each child without
        // testing it for null.
        checkReferences(at(where, "symbols"));
        std::map<std::string, int> state;
        std::map<std::string, uint64_t> sizes;
        // The root counts as level 1. The result may be a sum cut short, but one cut short is
        // already above the limit, so the comparison below holds either way.
        uint64_t clips = unfold(out_.root, 1, state, sizes);
        if (clips > limits_.clips)
            moduleFault(at(where, "root"), "the symbol '" + out_.root + "' would make more than " +
                                         std::to_string(limits_.clips) + " clips");
    }

private:
    Json parseManifest()
    {
        // The place is empty because no manifest is open yet; a missing one is reported without a
        // prefix.
        std::string source = archive_.read("manifest.json", "");
        try {
            // Other exceptions of the JSON library are not caught here and end in the general
            // handler of readModule.
            return Json::parse(source);
        } catch (const Json::parse_error& e) {
            moduleFault("manifest.json", std::string("not valid JSON: ") + e.what());
        }
    }

    static void checkFormat(const Json& manifest, const std::string& where)
    {
        const Json* format = member(manifest, "format");
        // The type is tested before get, which would throw its own exception on anything but a
        // string and lose the place of the fault.
        if (!format || !format->is_string() || format->get<std::string>() != kModuleFormat)
            moduleFault(at(where, "format"), "must be \"" + std::string(kModuleFormat) + "\"");
        const Json* version = member(manifest, "version");
        if (!version)
            moduleFault(at(where, "version"), "is missing");
        // The comparison is made as double, so a whole version written with a decimal point and
        // zero still matches, while a fraction is not rounded to one that does.
        if (!version->is_number() || version->get<double>() != kModuleVersion)
            moduleFault(at(where, "version"), "version " + version->dump() + " is not the version this program reads (" +
                                            std::to_string(kModuleVersion) + ")");
    }

    void readSymbol(const std::string& name, const Json& def, const std::string& where)
    {
        allowOnly(def, {"frames", "stopped", "button", "labels", "class", "params", "actions", "sounds", "art", "layers"},
                  where);
        // The check covers the name as a key of the library; instance names within a symbol follow
        // a similar rule in readSpan, where they may be empty.
        if (name.empty() || name.find('/') != std::string::npos)
            moduleFault(where, "a symbol's name must be non-empty and hold no '/'");
        Symbol symbol;
        symbol.name = name;
        // The timeline has to be read first, since actions, frame sounds and children find their
        // frames through its count and labels. In the same way readLogic must run before
        // readActions, which asks whether the symbol has a logic class.
        readTimeline(def, symbol.timeline, where);
        symbol.stopped = boolean(def, "stopped", false, where);
        symbol.button = boolean(def, "button", false, where);
        readLogic(def, symbol, where);
        readActions(def, symbol, where);
        readFrameSounds(def, symbol.timeline, where);
        std::optional<TextArt> textArt;
        if (const Json* art = member(def, "art"))
            symbol.graphic = art_.read(*art, at(where, "art"), textArt);
        readLayers(def, symbol.timeline, where);

        if (out_.library->find(name))
            moduleFault(where, "the symbol is defined twice");
        // The text must point at the symbol in the library, because the local one has been moved
        // from and ends with this call. setText later puts the graphic into the stored symbol
        // through that pointer.
        Symbol& stored = out_.library->add(std::move(symbol));
        if (textArt) {
            textArt->symbol = &stored;
            out_.texts.push_back(std::move(*textArt));
        }
    }

    /// The frame count and the labels, which everything after them may name frames by.
    void readTimeline(const Json& def, Timeline& tl, const std::string& where)
    {
        // Without this field the timeline keeps its default frame count. The count is settled
        // before the labels, which are checked against it.
        if (const Json* frames = member(def, "frames")) {
            int64_t n = integer(*frames, at(where, "frames"));
            if (n < 1 || n > limits_.frames)
                moduleFault(at(where, "frames"), "must be 1 to " + std::to_string(limits_.frames));
            tl.frameCount = int(n);
        }
        const Json* labels = objectMember(def, "labels", where, "must be an object of labels and frames");
        if (!labels)
            return;
        for (auto& [label, frame] : labels->items()) {
            std::string w = at(at(where, "labels"), label);
            // A label of digits alone could never be reached, because frameRef takes such a string
            // as a number. "2b" is allowed and "2" is not.
            if (label.empty() || std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; }))
                moduleFault(w, "a label must not be empty or a number");
            // The frame of a label is read as a plain number, not with frameRef, so one label
            // cannot be defined by another.
            int64_t f = integer(frame, w);
            if (f < 1 || f > tl.frameCount)
                moduleFault(w, "frame " + std::to_string(f) + " is outside the timeline's 1 to " +
                                   std::to_string(tl.frameCount));
            tl.labels[label] = int(f);
        }
    }

    /// The logic class and the parameters it is made with.
    void readLogic(const Json& def, Symbol& symbol, const std::string& where)
    {
        if (const Json* cls = member(def, "class")) {
            symbol.logicClass = text(*cls, at(where, "class"));
            if (symbol.logicClass.empty())
                moduleFault(at(where, "class"), "must not be empty");
            // One pair is added per symbol, so a class used by two symbols appears twice, each
            // time with the symbol that wants it.
            out_.logicClasses.emplace_back(symbol.logicClass, symbol.name);
        }
        const Json* params = objectMember(def, "params", where, "must be an object");
        if (!params)
            return;
        for (auto& [key, value] : params->items()) {
            // Parameters are all stored as text: 5 becomes "5" and true becomes "true". Strings
            // are taken apart from the rest because dump would put quotes around them.
            if (value.is_string())
                symbol.params.set(key, value.get<std::string>());
            else if (value.is_number() || value.is_boolean())
                symbol.params.set(key, value.dump());
            else
                moduleFault(at(at(where, "params"), key), "must be a number, a string or true or false");
        }
    }

    static void readActions(const Json& def, Symbol& symbol, const std::string& where)
    {
        const Json* actions = objectMember(def, "actions", where, "must be an object of frames and action names");
        if (!actions)
            return;
        for (auto& [frame, action] : actions->items()) {
            std::string w = at(at(where, "actions"), frame);
            // Keys of a JSON object are strings, so the key is wrapped as JSON for frameRef to
            // take as a number or a label.
            int f = frameRef(Json(frame), symbol.timeline, w);
            std::string a = text(action, w);
            if (a.empty())
                moduleFault(w, "names no action");
            // The stop action is the one a symbol may carry without a logic class; any other name
            // needs one.
            if (symbol.logicClass.empty() && a != kStopAction)
                moduleFault(w, "only '" + std::string(kStopAction) + "' needs no logic class ('class')");
            // Two different keys can mean one frame. If "jump" labels frame 3, then "jump" and "3"
            // both resolve to 3 and the second is refused.
            if (!symbol.frameActions.emplace(f, a).second)
                moduleFault(w, "frame " + std::to_string(f) + " already carries an action");
        }
    }

    /// The sounds that start on a frame: one name or a list, each a sound of the module.
    void readFrameSounds(const Json& def, Timeline& tl, const std::string& where)
    {
        const Json* sounds = objectMember(def, "sounds", where, "must be an object of frames and sound names");
        if (!sounds)
            return;
        for (auto& [frame, names] : sounds->items()) {
            std::string w = at(at(where, "sounds"), frame);
            int f = frameRef(Json(frame), tl, w);
            auto add = [&](const Json& n, const std::string& ww) {
                std::string s = text(n, ww);
                if (!out_.library->sounds.count(s))
                    moduleFault(ww, "no sound '" + s + "' in the module's sounds");
                // Sounds add up where actions would clash: a frame named once by number and once
                // by label gets the sounds of both.
                tl.sounds[f].push_back(s);
            };
            // A single name and a list go through the same check; for a list the place also
            // carries the index, so the fault points at the element.
            if (names.is_array()) {
                for (size_t i = 0; i < names.size(); ++i)
                    add(names[i], at(w, i));
            } else {
                add(names, w);
            }
        }
    }

    /// The children, layer by layer, bottom first: their order is their depth.
    void readLayers(const Json& def, Timeline& tl, const std::string& where)
    {
        const Json* layers = member(def, "layers");
        if (!layers)
            return;
        if (!layers->is_array())
            moduleFault(at(where, "layers"), "must be a list of layers, bottom first");
        // The depth runs on across layers and does not start again in each. With two children in
        // the first layer and three in the second, they get depths 0, 1 and then 2, 3, 4.
        int depth = 0;
        for (size_t i = 0; i < layers->size(); ++i) {
            const Json& layer = (*layers)[i];
            std::string w = at(at(where, "layers"), i);
            allowOnly(layer, {"name", "spans"}, w);
            // The layer's name is checked to be a string and then dropped; nothing in the timeline
            // keeps it.
            if (const Json* n = member(layer, "name"))
                text(*n, at(w, "name"));
            const Json* spans = member(layer, "spans");
            if (!spans || !spans->is_array())
                moduleFault(at(w, "spans"), "must be a list of children");
            for (size_t j = 0; j < spans->size(); ++j)
                tl.children.push_back(readSpan((*spans)[j], tl, depth++, at(at(w, "spans"), j)));
        }
    }

    /// Reads the placement fields of a key or span into `p`, keeping what they leave out.
    void readPlacement(const Json& v, Placement& p, const std::string& where)
    {
        p.x = number(v, "x", p.x, where);
        p.y = number(v, "y", p.y, where);
        // The common scale is applied before the single axes, so these can override it: "scale" 2
        // with "scaleY" 3 gives 2 across and 3 down.
        if (const Json* s = member(v, "scale"))
            p.scaleX = p.scaleY = number(*s, at(where, "scale"));
        p.scaleX = number(v, "scaleX", p.scaleX, where);
        p.scaleY = number(v, "scaleY", p.scaleY, where);
        p.rotation = number(v, "rotation", p.rotation, where);
        p.alpha = number(v, "alpha", p.alpha, where);
        if (p.alpha < 0 || p.alpha > 1)
            moduleFault(at(where, "alpha"), "must be 0 to 1");
    }

    // Reads one child of a layer: its symbol, the frames it is present on and at least one
    // keyframe. Whether the symbol exists is not tested here, since it may not have been read yet.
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
        // A child without "frames" is present for the whole timeline. One value stands for a
        // single frame, and a pair includes both ends.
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

        // The placement written on the span itself becomes its first keyframe, on its first frame.
        // The list is therefore not empty when readKeys takes its last element.
        Keyframe key;
        key.frame = span.first;
        readPlacement(def, key.placement, where);
        span.keys.push_back(key);
        if (const Json* keys = member(def, "keys"))
            readKeys(*keys, tl, span, where);
        return span;
    }

    /// The keyframes after the first: each takes on what the one before it holds.
    void readKeys(const Json& keys, const Timeline& tl, ChildSpan& span, const std::string& where)
    {
        if (!keys.is_array())
            moduleFault(at(where, "keys"), "must be a list of keyframes");
        for (size_t i = 0; i < keys.size(); ++i) {
            const Json& k = keys[i];
            std::string w = at(at(where, "keys"), i);
            allowOnly(k, {"frame", "x", "y", "scale", "scaleX", "scaleY", "rotation", "alpha", "tween", "ease"}, w);
            const Json* frame = member(k, "frame");
            if (!frame)
                moduleFault(at(w, "frame"), "is missing");
            // Starting from a copy of the previous key carries its placement on: after a key with
            // x 10, one that gives just y 5 stands at x 10, y 5. Tween and ease are not carried; a
            // key that leaves them out gets false and 0.
            Keyframe next = span.keys.back();
            next.frame = frameRef(*frame, tl, at(w, "frame"));
            next.tween = false;
            next.ease = 0;
            // frameRef has checked the frame against the timeline; this narrows it to the frames
            // of this child.
            if (next.frame < span.first || next.frame > span.last)
                moduleFault(at(w, "frame"), "lies outside the child's frames");
            readPlacement(k, next.placement, w);
            next.tween = boolean(k, "tween", false, w);
            next.ease = number(k, "ease", 0, w);
            if (next.ease < -1 || next.ease > 1)
                moduleFault(at(w, "ease"), "must be -1 (ease in) to 1 (ease out)");
            // For a child on frames 5 to 20, a first listed key on frame 5 replaces the one made
            // from the span, keeping what it leaves out. A second key on 5 falls to the next
            // branch and is refused, so the frames in the list strictly rise.
            if (next.frame == span.keys.back().frame && span.keys.size() == 1 && i == 0) {
                span.keys.back() = next; // a key on the first frame refines the span's own placement
            } else if (next.frame <= span.keys.back().frame) {
                moduleFault(at(w, "frame"), "keys must come in order of frame, one per frame");
            } else {
                span.keys.push_back(next);
            }
        }
    }

    // Goes through all symbols of the library, also those the root does not reach and unfold
    // therefore does not visit.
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
        // A finished symbol is not walked again, however many parents use it. If A holds B twice
        // and B holds C three times, C counts 1, B 1 + 3 = 4 and A 1 + 4 + 4 = 9.
        if (auto it = sizes.find(name); it != sizes.end())
            return it->second;
        // State 1 marks a symbol whose children are still being counted further up the call stack,
        // so meeting it again means it lies inside itself. An unseen name gets 0 from the map.
        if (state[name] == 1)
            moduleFault("manifest.json", "the symbol '" + name + "' holds itself");
        if (level > limits_.nesting)
            moduleFault("manifest.json", "symbols nest deeper than " + std::to_string(limits_.nesting) + " levels at '" +
                                       name + "'");
        state[name] = 1;
        uint64_t total = 1;
        for (const ChildSpan& span : out_.library->find(name)->timeline.children) {
            total += unfold(span.symbol, level + 1, state, sizes);
            // Stopping past the limit saves walking the remaining children. The cut sum is still
            // too large, and each parent adds it to its own, so the excess reaches the root and is
            // refused there.
            if (total > limits_.clips)
                break;
        }
        state[name] = 2;
        sizes[name] = total;
        return total;
    }

    Archive& archive_;
    const ModuleLimits& limits_;
    ModuleContent& out_;
    ModuleArt art_;
    ModuleSounds sounds_; // last: destroyed, and so its threads joined, first
};

} // namespace

// Builds the path of a recording in one language from the file name of a sound, dropping its
// folders and last extension: language "fr" and file "sounds/hello.wav" give "voice/fr/hello.ogg".
std::string voiceEntry(std::string_view language, std::string_view file)
{
    std::string_view id = file.substr(file.find_last_of('/') + 1); // npos + 1: the whole
    // The last dot alone ends the name, so "a.b.wav" gives "a.b". A dot in first place does not
    // count as an extension, which keeps the id from becoming empty.
    if (size_t dot = id.rfind('.'); dot != std::string_view::npos && dot > 0)
        id = id.substr(0, dot);
    return "voice/" + std::string(language) + "/" + std::string(id) + ".ogg";
}

// Splits a list of locales into the language names to try, each followed by its form without the
// territory. "pt_BR.UTF-8:fr" gives pt_BR, pt and fr. Repeats are kept, so "pt_BR:pt" gives pt
// twice.
std::vector<std::string> voiceLanguages(std::string_view languages)
{
    std::vector<std::string> out;
    // A list as LANGUAGE gives it ("fr:it"), most wanted first.
    for (size_t next = 0; next <= languages.size();) {
        // For the last item find returns npos, and the minimum turns that into the end of the
        // list. next then lies one past the size and the loop ends.
        size_t end = std::min(languages.find(':', next), languages.size());
        std::string_view language = languages.substr(next, end - next);
        next = end + 1;
        // A locale's encoding and modifier name no other recording.
        language = language.substr(0, language.find_first_of(".@"));
        // Language names become a folder in the path voiceEntry builds, so those that are not a
        // single plain path part are skipped without a fault, as are empty items.
        if (language.empty() || !safeEntryName(language) || language.find('/') != std::string_view::npos)
            continue;
        out.emplace_back(language);
        if (size_t territory = language.find_first_of("_-"); territory != std::string_view::npos && territory > 0)
            out.emplace_back(language.substr(0, territory));
    }
    return out;
}

// Reads a whole module from memory and is where the exceptions of reading stop: any ModuleFault or
// standard exception becomes a null result, with its message in error when error is not null.
std::unique_ptr<ModuleContent> readModule(std::span<const uint8_t> bytes, const std::string& name,
                                          std::string* error, const ModuleLimits& limits, const std::string& language)
{
    auto out = std::make_unique<ModuleContent>();
    // The library has to be in place before the Reader is made, which takes a reference to it.
    out->library = std::make_shared<Library>();
    out->library->name = name;
    try {
        if (bytes.size() > limits.fileBytes)
            moduleFault("", "the file is larger than the limit of " + std::to_string(limits.fileBytes) + " bytes");
        Archive archive(bytes, limits);
        // The Reader is a temporary and ends with this statement, also when read throws, so it is
        // gone before the archive and the limits it refers to.
        Reader(archive, limits, language, *out).read();
        return out;
    } catch (const ModuleFault& f) {
        if (error)
            *error = f.message;
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its handler must stand before the general one
        // to give this message.
        if (error)
            *error = "out of memory while reading";
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
    }
    // What was read before a fault is released with out; callers do not see a half-filled module.
    return nullptr;
}

// Makes the graphic of a text and puts it into the symbol, replacing the one there. It can be
// called again after the wording or the style changes. A text without a symbol is left alone.
void setText(TextArt& text, const TextFonts* fonts)
{
    if (text.symbol)
        text.symbol->graphic = makeText(text.text, text.style, fonts);
}

// Reads a module file through to a document whose texts are set. The library is named after the
// file without folder and last extension, so "games/ball.zip" gives "ball". A failure in reading
// the file or the module returns nullopt, with the reason already in error.
std::optional<Document> readDocument(const std::filesystem::path& path, std::string* error, const ModuleLimits& limits,
                                     const Catalogue* catalogue, const std::string& language)
{
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path, limits.fileBytes, bytes, error))
        return std::nullopt;
    auto content = readModule(bytes, path.stem().string(), error, limits, language);
    if (!content)
        return std::nullopt;
    // Translation must come before the loop below, since setText makes the graphics from the
    // wording as it stands then. Without a catalogue the texts keep the module's own words.
    if (catalogue)
        translateTexts(*content, *catalogue, limits);
    for (TextArt& t : content->texts)
        setText(t);
    return Document{std::move(content->library), std::move(content->root)};
}

} // namespace koravi
