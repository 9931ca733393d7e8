// Reading module files: the archive through libzip from memory, with every entry name and
// size checked before anything is unpacked; the manifest through nlohmann-json, checked
// field by field so that a fault names where it is; then the assets it names.
#include "platform/module_format.h"

#include "platform/sound_data.h"
#include "platform/sound_decode.h"

#include <nlohmann/json.hpp>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <map>
#include <system_error>
#include <thread>

namespace koravi {

using Json = nlohmann::json;

namespace {

/// A fault in the module; thrown inside the reader only and turned into its error.
struct Fault {
    // The finished text for the caller's error string, place first and then what is wrong. The
    // struct is not derived from std::exception, so readModule needs a catch clause of its own for
    // it.
    std::string message;
};

// Marked noreturn because callers rely on it: readArt ends in a call to this with no return after
// it, and checks such as the one in colour go on to use the value as though the test had passed.
// An empty place drops the prefix, so the message then stands alone.
[[noreturn]] void fault(const std::string& where, const std::string& what)
{
    throw Fault{where.empty() ? what : where + ": " + what};
}

std::string lower(std::string_view s)
{
    // Works byte by byte, so the result has the same length as the input and an offset found in it
    // is also valid in the input; externalReference depends on that. The cast to unsigned char is
    // needed because tolower is undefined for negative values, which bytes from 0x80 up would give
    // where char is signed.
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// ---- The archive -------------------------------------------------------------------------

class Archive {
public:
    // Opens the archive and checks the whole directory up front, filling `entries_` only with
    // names and sizes that passed; any failure throws a Fault. The bytes are not copied, and both
    // they and `limits` must outlive this object.
    Archive(std::span<const uint8_t> bytes, const ModuleLimits& limits) : limits_(limits)
    {
        if (bytes.empty())
            fault("", "the file is empty");
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free the buffer: it stays the caller's and is read in place.
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (!source) {
            std::string what = zip_error_strerror(&error);
            zip_error_fini(&error);
            fault("", "not a readable archive: " + what);
        }
        // Read-only, and with ZIP_CHECKCONS libzip also makes its stricter consistency checks on
        // opening. A successful open hands the source over to the archive; after a failed one it
        // is still ours, which is why only the failing branch frees it.
        zip_.reset(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
        if (!zip_) {
            zip_source_free(source);
            // Copied into a string before zip_error_fini, which releases the error that the
            // returned text belongs to.
            std::string what = zip_error_strerror(&error);
            zip_error_fini(&error);
            fault("", "not a readable archive: " + what);
        }
        zip_error_fini(&error);

        zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
        if (count < 0 || uint64_t(count) > limits_.entries)
            fault("", "the archive holds " + std::to_string(count) + " entries, more than the limit of " +
                          std::to_string(limits_.entries));
        // The sum of the declared sizes, checked as it grows, so the loop stops at the first entry
        // that passes the limit. With a limit of 100 bytes, entries of 60 and 50 are each
        // acceptable alone, but the second brings the sum to 110 and refuses the archive.
        uint64_t total = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            // The raw flag asks for the name's bytes as stored, without conversion, so the check,
            // the map key and later lookups all see the same bytes. A null name becomes an empty
            // string, which safeEntryName refuses.
            const char* raw = zip_get_name(zip_.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
            std::string name = raw ? raw : "";
            if (!safeEntryName(name))
                fault("", "the archive entry '" + name + "' is not a plain relative path");
            zip_stat_t st;
            zip_stat_init(&st);
            // libzip marks in `valid` which fields it could fill in. An entry without a known size
            // is refused here, since the limits below and the buffer in read() both depend on that
            // number.
            if (zip_stat_index(zip_.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
                fault(name, "cannot read the archive entry");
            if (st.size > limits_.entryBytes)
                fault(name, "unpacks to " + std::to_string(st.size) + " bytes, more than the limit of " +
                                std::to_string(limits_.entryBytes));
            total += st.size;
            if (total > limits_.totalBytes)
                fault("", "the archive unpacks to more than the limit of " + std::to_string(limits_.totalBytes) +
                              " bytes");
            // A zip directory can list one name several times. Refusing that leaves one index for
            // a name, so the entry that read() unpacks is the one whose size was checked here.
            if (!entries_.emplace(name, zip_uint64_t(i)).second)
                fault(name, "the archive holds this entry twice");
        }
    }

    bool has(const std::string& name) const { return entries_.count(name) != 0; }

    /// The unpacked bytes of one entry; `where` names who asked for it.
    std::string read(const std::string& name, const std::string& where)
    {
        // Looks the name up in the checked map and opens the entry by its index, rather than
        // letting libzip search for the name again.
        auto it = entries_.find(name);
        if (it == entries_.end())
            fault(where, "the archive holds no '" + name + "'");
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(zip_.get(), it->second, 0, &st);
        zip_file_t* file = zip_fopen_index(zip_.get(), it->second, 0);
        if (!file)
            fault(name, std::string("cannot unpack: ") + zip_strerror(zip_.get()));
        // The declared size was checked against the limits; never read past it, whatever the
        // compressed stream holds.
        std::string data(size_t(st.size), '\0');
        // An entry declared as empty skips this read, but the one-byte read below still runs and
        // confirms that nothing follows.
        zip_int64_t got = data.empty() ? 0 : zip_fread(file, data.data(), data.size());
        char extra = 0;
        // Tries for one byte past the declared size, which must give 0. If 10 bytes are declared
        // and the stream holds 12, `got` is 10 and `more` is 1, and the entry is refused. Reaching
        // the end of the data is also what makes libzip compare the checksum, so a damaged entry
        // shows up here as a negative result. After a short first read there is no point in
        // trying, as `got` already differs.
        zip_int64_t more = got == zip_int64_t(data.size()) ? zip_fread(file, &extra, 1) : 0;
        // Taken as a copy before the file is closed, because the text belongs to the open file.
        // Closing comes before either fault is thrown, so the handle is not leaked.
        std::string problem = got < 0 || more < 0 ? zip_file_strerror(file) : "";
        zip_fclose(file);
        if (!problem.empty())
            fault(name, "cannot unpack: " + problem);
        if (got != zip_int64_t(data.size()) || more != 0)
            fault(name, "unpacks to another size than the archive declares");
        return data;
    }

private:
    const ModuleLimits& limits_;
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip_{nullptr, zip_discard}; // freed also when the checks fail
    // Entry name to its index in the archive, filled by the constructor once the name and size
    // have passed.
    std::map<std::string, zip_uint64_t> entries_;
};

// ---- Typed access to the manifest, with the place of every fault -----------------------------

std::string at(const std::string& where, const std::string& key) { return where.empty() ? key : where + "." + key; }
// Counts from 0, as the JSON list does: index 2 of `layers` reads `layers[2]`.
std::string at(const std::string& where, size_t index) { return where + "[" + std::to_string(index) + "]"; }

// Refuses misspelt or unsupported fields instead of ignoring them. It also establishes that the
// value is an object, so the readers that call it first can look up members without testing that
// again.
void allowOnly(const Json& object, std::initializer_list<std::string_view> keys, const std::string& where)
{
    if (!object.is_object())
        fault(where, "must be an object");
    for (auto& [key, value] : object.items())
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            fault(where, "unknown field '" + key + "'");
}

// Null means that the key is absent. A key written with a JSON null is present, so it reaches the
// type check and is refused there rather than taking the default. The pointer leads into the
// parsed manifest and is valid only as long as that is.
const Json* member(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

double number(const Json& v, const std::string& where)
{
    if (!v.is_number())
        fault(where, "must be a number");
    double d = v.get<double>();
    if (!std::isfinite(d))
        fault(where, "must be a finite number");
    return d;
}

// The default stands in only for an absent field; a field of the wrong type is a fault.
double number(const Json& object, const char* key, double fallback, const std::string& where)
{
    const Json* v = member(object, key);
    return v ? number(*v, at(where, key)) : fallback;
}

// Accepts numbers by value, not by spelling: 12.0 is taken as 12, while 12.5 is refused. The bound
// of 1e9 lies below the largest 32-bit int, so callers may narrow the result to int without
// overflow.
int64_t integer(const Json& v, const std::string& where)
{
    double d = number(v, where);
    if (d != std::trunc(d) || std::abs(d) > 1e9)
        fault(where, "must be a whole number");
    return int64_t(d);
}

std::string text(const Json& v, const std::string& where)
{
    if (!v.is_string())
        fault(where, "must be a string");
    return v.get<std::string>();
}

bool boolean(const Json& object, const char* key, bool fallback, const std::string& where)
{
    const Json* v = member(object, key);
    if (!v)
        return fallback;
    // Strict on purpose: 0, 1 and "true" are refused, not converted.
    if (!v->is_boolean())
        fault(at(where, key), "must be true or false");
    return v->get<bool>();
}

uint32_t colour(const Json& object, const char* key, uint32_t fallback, const std::string& where)
{
    const Json* v = member(object, key);
    if (!v)
        return fallback;
    std::string s = text(*v, at(where, key));
    // The length, the # and the six hex digits are all checked before the conversion, so stoul can
    // neither throw nor stop early. "#FF8000" gives 0xFF8000, with the top byte left at 0.
    bool ok = s.size() == 7 && s[0] == '#' &&
              std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!ok)
        fault(at(where, key), "must be a colour written #RRGGBB");
    return uint32_t(std::stoul(s.substr(1), nullptr, 16));
}

/// A frame given as a number or as a label of the timeline ("sl2"); in range.
int frameRef(const Json& v, const Timeline& timeline, const std::string& where)
{
    // The timeline's frame count and labels must already be read, because both the label lookup
    // and the range check use them. The range check at the end applies to all three ways of
    // writing a frame.
    int64_t frame = 0;
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        // Keys of a JSON object are strings, so a frame number used as a key arrives as "12" and
        // has to be recognised as digits. There is no clash with labels, as readSymbol refuses
        // labels made of digits.
        if (!s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            // More than nine digits could overflow the conversion or the later cast to int, so
            // such a string becomes -1, which the range check refuses. Leading zeros are accepted:
            // "007" is frame 7.
            frame = s.size() > 9 ? -1 : std::stoll(s);
        } else if (auto f = timeline.frameOf(s)) {
            frame = *f;
        } else {
            fault(where, "no frame labelled '" + s + "'");
        }
    } else {
        frame = integer(v, where);
    }
    if (frame < 1 || frame > timeline.frameCount)
        fault(where, "frame " + std::to_string(frame) + " is outside the timeline's 1 to " +
                         std::to_string(timeline.frameCount));
    return int(frame);
}

std::string assetPath(const Json& v, const std::string& where)
{
    std::string path = text(v, where);
    // The name check comes first because it refuses an empty string, on which back() would be
    // undefined. A trailing slash is tested separately: safeEntryName accepts "art/", as archives
    // list folders that way, but an asset has to be a file.
    if (!safeEntryName(path) || path.back() == '/')
        fault(where, "'" + path + "' is not a plain relative path inside the module");
    return path;
}

// ---- The reader --------------------------------------------------------------------------

class Reader {
public:
    Reader(Archive& archive, const ModuleLimits& limits, ModuleContent& out)
        : archive_(archive), limits_(limits), out_(out)
    {
    }

    // The order matters. Sounds come before symbols, because a symbol's frames are checked against
    // the sound names. The root and the children's symbols are looked up only after all symbols
    // are in, so a symbol may name one that is read later. The unfolding comes last, because it
    // follows those names without testing whether they exist.
    void read()
    {
        std::string source = archive_.read("manifest.json", "");
        Json manifest;
        try {
            manifest = Json::parse(source);
        } catch (const Json::parse_error& e) {
            fault("manifest.json", std::string("not valid JSON: ") + e.what());
        }
        const std::string where = "manifest.json";
        allowOnly(manifest, {"format", "version", "root", "sounds", "symbols"}, where);
        const Json* format = member(manifest, "format");
        if (!format || !format->is_string() || format->get<std::string>() != kModuleFormat)
            fault(at(where, "format"), "must be \"" + std::string(kModuleFormat) + "\"");
        const Json* version = member(manifest, "version");
        if (!version)
            fault(at(where, "version"), "is missing");
        // Compared as a double, so a fractional version is not rounded into a match.
        if (!version->is_number() || version->get<double>() != kModuleVersion)
            fault(at(where, "version"), "version " + version->dump() + " is not the version this program reads (" +
                                            std::to_string(kModuleVersion) + ")");

        if (const Json* sounds = member(manifest, "sounds"))
            readSounds(*sounds, at(where, "sounds"));

        const Json* symbols = member(manifest, "symbols");
        if (!symbols || !symbols->is_object() || symbols->empty())
            fault(at(where, "symbols"), "must be an object naming at least one symbol");
        for (auto& [name, def] : symbols->items())
            readSymbol(name, def, at(at(where, "symbols"), name));

        const Json* root = member(manifest, "root");
        if (!root)
            fault(at(where, "root"), "is missing");
        out_.root = text(*root, at(where, "root"));
        if (!out_.library->find(out_.root))
            fault(at(where, "root"), "no symbol '" + out_.root + "'");

        checkReferences(at(where, "symbols"));
        std::map<std::string, int> state;
        std::map<std::string, uint64_t> sizes;
        // The walk stops adding once the limit is passed, so a result above it means "too many"
        // and is not an exact count; the message therefore says "more than".
        uint64_t clips = unfold(out_.root, 1, state, sizes);
        if (clips > limits_.clips)
            fault(at(where, "root"), "the symbol '" + out_.root + "' would make more than " +
                                         std::to_string(limits_.clips) + " clips");
    }

private:
    // Works in three passes: gather the distinct files, decode them on several threads, then go
    // through the results in file order to refuse or accept them. Only the last pass throws for a
    // sound, so the outcome is reported from one thread, after the others have been joined.
    void readSounds(const Json& sounds, const std::string& where)
    {
        if (!sounds.is_object())
            fault(where, "must be an object of sound names and files");
        // One file named under many names is decoded once.
        struct File {
            std::string path, bytes, name;
            std::shared_ptr<const SoundData> sound;
            std::string error;
            double cap = 0; ///< the seconds it was decoded up to
        };
        std::vector<File> files;
        // Path to index in `files`, so that several names can share one decoded sound.
        std::map<std::string, size_t> byPath;
        std::vector<std::pair<std::string, size_t>> names;
        for (auto& [name, file] : sounds.items()) {
            std::string path = assetPath(file, at(where, name));
            // The index is taken before the file is appended, so it is the slot the new file is
            // about to fill. If "hit" and "knock" both name "a.ogg", the first adds file 0 and the
            // second finds it; `names` then holds two pairs that both point to 0.
            auto [it, added] = byPath.emplace(path, files.size());
            if (added)
                files.push_back({path, archive_.read(path, at(where, name)), name, nullptr, {}, 0});
            names.emplace_back(name, it->second);
        }
        // Decoding is most of a load's time, and each file stands alone: a few threads share
        // it. The decoded total is bounded, as a few kilobytes of Vorbis can stand for minutes
        // of samples: each decode may use what is left when it starts, so a module past the
        // bound costs at most a few times the bound before it is refused.
        constexpr double kBytesPerSecond = double(SoundData::kRate) * SoundData::kChannels * sizeof(int16_t);
        // Bytes of samples decoded so far, shared by the threads. It only sets the cap for the
        // next decode; the binding total is added up again after the join.
        std::atomic<uint64_t> used{0};
        std::atomic<size_t> next{0};
        auto work = [&] {
            // Each atomic increment hands out one index, so no two threads work on the same File
            // and its fields need no lock. The vector itself must not grow from here until the
            // join, or the references into it would dangle.
            for (size_t i; (i = next++) < files.size();) {
                File& f = files[i];
                uint64_t total = used.load();
                // Turns the bytes still available into seconds of sound. The test comes first
                // because the subtraction is unsigned and would wrap to a huge number once the
                // total has passed the limit.
                double left = total >= limits_.soundBytes ? 0 : double(limits_.soundBytes - total) / kBytesPerSecond;
                // Kept with the file because the last pass needs it: a decode that failed under a
                // reduced cap may have failed for lack of room in the total and not through any
                // fault of the sound.
                f.cap = std::min(limits_.soundSeconds, left);
                std::span<const uint8_t> data{reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size()};
                f.sound = decodeSound(data, &f.error, f.cap);
                if (f.sound)
                    used += f.sound->samples.size() * sizeof(int16_t);
            }
        };
        // This thread decodes too, so one file needs no helper, two files need one, and four or
        // more get three helpers, which makes four threads at work.
        size_t helpers = std::min<size_t>(files.size() > 0 ? files.size() - 1 : 0, 3);
        if (helpers > 0)
            prepareSoundDecoding();
        std::vector<std::thread> threads;
        for (size_t t = 0; t < helpers; ++t)
            threads.emplace_back(work);
        work();
        for (std::thread& t : threads)
            t.join();

        // Adds the sizes up again in file order, because the threads finish in any order and may
        // overshoot together. With a limit of 100, sounds of 60 and 50 can both start under a full
        // cap and both succeed; here 60 passes and 110 is refused. A sound that failed under a
        // reduced cap is tried once more with the full time allowed: if that works, the total is
        // to blame, and otherwise its own error is reported.
        uint64_t total = 0;
        for (File& f : files) {
            std::span<const uint8_t> data{reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size()};
            // Only the total's limit, not the sound itself, stands in the way of this one.
            bool overTotal = f.sound ? total + f.sound->samples.size() * sizeof(int16_t) > limits_.soundBytes
                                     : f.cap < limits_.soundSeconds && decodeSound(data, nullptr, limits_.soundSeconds);
            if (overTotal)
                fault(f.path, "the module's sounds decode to more than " + std::to_string(limits_.soundBytes) +
                                  " bytes in all");
            if (!f.sound)
                fault(f.path, f.error);
            total += f.sound->samples.size() * sizeof(int16_t);
        }
        // Names of the same file receive the same shared sound, not copies.
        for (auto& [name, index] : names)
            out_.library->sounds[name] = files[index].sound;
    }

    // Builds the symbol locally and adds it to the library only when everything in it has been
    // checked. Frames are read first and labels second, because actions, sounds and children refer
    // to frames by number or label and are checked against both.
    void readSymbol(const std::string& name, const Json& def, const std::string& where)
    {
        allowOnly(def, {"frames", "stopped", "button", "labels", "class", "params", "actions", "sounds", "art", "layers"},
                  where);
        if (name.empty() || name.find('/') != std::string::npos)
            fault(where, "a symbol's name must be non-empty and hold no '/'");
        Symbol symbol;
        symbol.name = name;
        // Refers into the local symbol, so it must not be used after the symbol is moved into the
        // library near the end.
        Timeline& tl = symbol.timeline;
        if (const Json* frames = member(def, "frames")) {
            int64_t n = integer(*frames, at(where, "frames"));
            if (n < 1 || n > limits_.frames)
                fault(at(where, "frames"), "must be 1 to " + std::to_string(limits_.frames));
            tl.frameCount = int(n);
        }
        symbol.stopped = boolean(def, "stopped", false, where);
        symbol.button = boolean(def, "button", false, where);

        if (const Json* labels = member(def, "labels")) {
            if (!labels->is_object())
                fault(at(where, "labels"), "must be an object of labels and frames");
            for (auto& [label, frame] : labels->items()) {
                std::string w = at(at(where, "labels"), label);
                // frameRef reads a string of digits as a frame number, so a label such as "12"
                // could never be reached by its name.
                if (label.empty() || std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    fault(w, "a label must not be empty or a number");
                int64_t f = integer(frame, w);
                if (f < 1 || f > tl.frameCount)
                    fault(w, "frame " + std::to_string(f) + " is outside the timeline's 1 to " +
                                 std::to_string(tl.frameCount));
                tl.labels[label] = int(f);
            }
        }

        if (const Json* cls = member(def, "class")) {
            symbol.logicClass = text(*cls, at(where, "class"));
            if (symbol.logicClass.empty())
                fault(at(where, "class"), "must not be empty");
            // Pairs the class with the symbol that names it, for whoever receives the module. A
            // class used by three symbols is listed three times. Nothing here checks that the
            // class exists.
            out_.logicClasses.emplace_back(symbol.logicClass, name);
        }
        if (const Json* params = member(def, "params")) {
            if (!params->is_object())
                fault(at(where, "params"), "must be an object");
            for (auto& [key, value] : params->items()) {
                // Parameters are kept as text. A string is stored as it stands, since dump() would
                // put quotes round it; numbers and booleans take their JSON spelling, so true
                // becomes "true".
                if (value.is_string())
                    symbol.params.set(key, value.get<std::string>());
                else if (value.is_number() || value.is_boolean())
                    symbol.params.set(key, value.dump());
                else
                    fault(at(at(where, "params"), key), "must be a number, a string or true or false");
            }
        }
        if (const Json* actions = member(def, "actions")) {
            if (!actions->is_object())
                fault(at(where, "actions"), "must be an object of frames and action names");
            for (auto& [frame, action] : actions->items()) {
                std::string w = at(at(where, "actions"), frame);
                int f = frameRef(Json(frame), tl, w);
                std::string a = text(action, w);
                if (a.empty())
                    fault(w, "names no action");
                if (symbol.logicClass.empty() && a != kStopAction)
                    fault(w, "only '" + std::string(kStopAction) + "' needs no logic class ('class')");
                // Two different keys can mean the same frame, for example "12" and a label placed
                // on frame 12. The parser sees them as distinct, so the clash is caught only here,
                // after both have been resolved.
                if (!symbol.frameActions.emplace(f, a).second)
                    fault(w, "frame " + std::to_string(f) + " already carries an action");
            }
        }
        if (const Json* sounds = member(def, "sounds")) {
            if (!sounds->is_object())
                fault(at(where, "sounds"), "must be an object of frames and sound names");
            for (auto& [frame, names] : sounds->items()) {
                std::string w = at(at(where, "sounds"), frame);
                int f = frameRef(Json(frame), tl, w);
                // Appends to the frame's list, so unlike actions, several sounds may fall on one
                // frame, whether from one list or from two keys that resolve to the same frame.
                // The name must already be in the library, which is why read() loads the sounds
                // first.
                auto add = [&](const Json& n, const std::string& ww) {
                    std::string s = text(n, ww);
                    if (!out_.library->sounds.count(s))
                        fault(ww, "no sound '" + s + "' in the module's sounds");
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

        // Filled by readArt only for text art. The symbol's graphic then stays null until setText
        // makes it, which needs the address the symbol has in the library and so cannot be given
        // yet.
        std::optional<TextArt> textArt;
        if (const Json* art = member(def, "art"))
            symbol.graphic = readArt(*art, at(where, "art"), textArt);

        if (const Json* layers = member(def, "layers")) {
            if (!layers->is_array())
                fault(at(where, "layers"), "must be a list of layers, bottom first");
            // One counter runs through all layers, so children of a later layer lie above those of
            // an earlier one. If the bottom layer has two spans, they get depths 0 and 1, and the
            // next layer starts at 2.
            int depth = 0;
            for (size_t i = 0; i < layers->size(); ++i) {
                const Json& layer = (*layers)[i];
                std::string w = at(at(where, "layers"), i);
                allowOnly(layer, {"name", "spans"}, w);
                // The layer's name is checked for its type and then dropped; it has no effect on
                // the result.
                if (const Json* n = member(layer, "name"))
                    text(*n, at(w, "name"));
                const Json* spans = member(layer, "spans");
                if (!spans || !spans->is_array())
                    fault(at(w, "spans"), "must be a list of children");
                for (size_t j = 0; j < spans->size(); ++j)
                    tl.children.push_back(readSpan((*spans)[j], tl, depth++, at(at(w, "spans"), j)));
            }
        }

        if (out_.library->find(name))
            fault(where, "the symbol is defined twice");
        Symbol& stored = out_.library->add(std::move(symbol));
        // The text must point to the symbol held by the library: the local one has just been moved
        // from and ends with this method.
        if (textArt) {
            textArt->symbol = &stored;
            out_.texts.push_back(std::move(*textArt));
        }
    }

    std::shared_ptr<Graphic> readArt(const Json& art, const std::string& where, std::optional<TextArt>& textArt)
    {
        if (!art.is_object())
            fault(where, "must be an object: {\"svg\": …}, {\"text\": …} or {\"shape\": …}");
        // The kind is chosen by which key is present, and allowOnly then admits just that kind's
        // fields. Art that names both "svg" and "text" therefore comes in here and is refused for
        // the unknown field "text".
        if (member(art, "svg")) {
            allowOnly(art, {"svg"}, where);
            std::string path = assetPath(art["svg"], at(where, "svg"));
            if (auto it = svgs_.find(path); it != svgs_.end())
                return it->second; // one document, one raster, however many symbols show it
            std::string document = archive_.read(path, at(where, "svg"));
            // Looked for before the document is handed to makeSvg, so a document that is refused
            // is not parsed at all.
            if (auto ref = externalReference(document))
                fault(path, "refers to '" + *ref + "' outside the module; a module holds all it shows");
            std::string error;
            auto graphic = makeSvg(document, &error);
            if (!graphic)
                fault(path, "not a readable SVG document: " + error);
            // Stored only after the document was read successfully, so a cache hit needs no
            // further checks.
            svgs_[path] = graphic;
            return graphic;
        }
        if (member(art, "text")) {
            allowOnly(art, {"text", "size", "bold", "colour", "align", "width", "outline", "outlineWidth"}, where);
            TextArt t;
            t.text = text(art["text"], at(where, "text"));
            t.style.size = number(art, "size", t.style.size, where);
            if (t.style.size <= 0 || t.style.size > 2000)
                fault(at(where, "size"), "must be above 0 and at most 2000");
            t.style.bold = boolean(art, "bold", false, where);
            t.style.colour = colour(art, "colour", t.style.colour, where);
            t.style.width = number(art, "width", 0, where);
            if (t.style.width < 0 || t.style.width > 100000)
                fault(at(where, "width"), "must be 0 (no wrapping) up to 100000");
            t.style.outline = colour(art, "outline", t.style.outline, where);
            t.style.outlineWidth = number(art, "outlineWidth", 0, where);
            if (t.style.outlineWidth < 0 || t.style.outlineWidth > 100)
                fault(at(where, "outlineWidth"), "must be 0 (none) up to 100");
            if (const Json* align = member(art, "align")) {
                std::string a = text(*align, at(where, "align"));
                if (a == "left")
                    t.style.align = Align::Left;
                else if (a == "centre")
                    t.style.align = Align::Centre;
                else if (a == "right")
                    t.style.align = Align::Right;
                else
                    fault(at(where, "align"), "must be \"left\", \"centre\" or \"right\"");
            }
            // The style and text leave through `textArt`, and the null graphic tells nothing more
            // than that there is no picture yet.
            textArt = std::move(t);
            return nullptr;
        }
        if (member(art, "shape")) {
            allowOnly(art, {"shape", "area", "fill", "opacity", "outline", "outlineWidth", "radius"}, where);
            std::string kind = text(art["shape"], at(where, "shape"));
            if (kind != "rectangle" && kind != "ellipse")
                fault(at(where, "shape"), "must be \"rectangle\" or \"ellipse\"");
            const Json* area = member(art, "area");
            if (!area || !area->is_array() || area->size() != 4)
                fault(at(where, "area"), "must be [x, y, width, height]");
            // The four numbers are read in order, x, y, width, height, and a fault in any of them
            // is reported under `area` without its index.
            Rect r{number((*area)[0], at(where, "area")), number((*area)[1], at(where, "area")),
                   number((*area)[2], at(where, "area")), number((*area)[3], at(where, "area"))};
            if (r.w < 0 || r.h < 0)
                fault(at(where, "area"), "width and height must not be negative");
            Fill fill;
            fill.colour = colour(art, "fill", 0xFFFFFF, where);
            fill.alpha = number(art, "opacity", 1, where);
            if (fill.alpha < 0 || fill.alpha > 1)
                fault(at(where, "opacity"), "must be 0 to 1");
            fill.outline = colour(art, "outline", fill.outline, where);
            fill.outlineWidth = number(art, "outlineWidth", 0, where);
            double radius = number(art, "radius", 0, where);
            if (fill.outlineWidth < 0 || radius < 0)
                fault(where, "outlineWidth and radius must not be negative");
            auto shape = makeShape(kind == "ellipse" ? Shape::Ellipse : Shape::Rectangle, r, fill, radius);
            // Checked on the finished shape and not on the `area` numbers, so the limit applies to
            // the bounds the shape itself reports.
            if (!saneArtBounds(shape->bounds()))
                fault(where, "the shape reaches beyond " + std::to_string(int(kMaxArtExtent)) + " units");
            return shape;
        }
        fault(where, "must name its kind: \"svg\", \"text\" or \"shape\"");
    }

    /// Reads the placement fields of a key or span into `p`, keeping what they leave out.
    void readPlacement(const Json& v, Placement& p, const std::string& where)
    {
        // The current value of `p` is passed as the default, so an absent field leaves it alone.
        // That is how a key inherits from the one before it.
        p.x = number(v, "x", p.x, where);
        p.y = number(v, "y", p.y, where);
        // Sets both axes first, and the two lines below may then override one of them: a scale of
        // 2 with a scaleX of 3 gives 3 across and 2 down.
        if (const Json* s = member(v, "scale"))
            p.scaleX = p.scaleY = number(*s, at(where, "scale"));
        p.scaleX = number(v, "scaleX", p.scaleX, where);
        p.scaleY = number(v, "scaleY", p.scaleY, where);
        p.rotation = number(v, "rotation", p.rotation, where);
        p.alpha = number(v, "alpha", p.alpha, where);
        if (p.alpha < 0 || p.alpha > 1)
            fault(at(where, "alpha"), "must be 0 to 1");
    }

    // Reads one child with its frames and keyframes. The keys it returns begin on the child's
    // first frame and rise strictly in frame number. The symbol's name is not looked up here, as
    // that symbol may not have been read yet; checkReferences does so afterwards.
    ChildSpan readSpan(const Json& def, const Timeline& tl, int depth, const std::string& where)
    {
        allowOnly(def, {"name", "symbol", "frames", "keys", "x", "y", "scale", "scaleX", "scaleY", "rotation", "alpha"},
                  where);
        ChildSpan span;
        span.depth = depth;
        if (const Json* n = member(def, "name"))
            span.name = text(*n, at(where, "name"));
        if (span.name.find('/') != std::string::npos)
            fault(at(where, "name"), "an instance name holds no '/'");
        const Json* sym = member(def, "symbol");
        if (!sym)
            fault(at(where, "symbol"), "is missing");
        span.symbol = text(*sym, at(where, "symbol"));
        // Without `frames` the child is present for the whole timeline.
        span.first = 1;
        span.last = tl.frameCount;
        if (const Json* frames = member(def, "frames")) {
            if (frames->is_array()) {
                if (frames->size() != 2)
                    fault(at(where, "frames"), "must be [first, last] or one frame");
                span.first = frameRef((*frames)[0], tl, at(where, "frames"));
                span.last = frameRef((*frames)[1], tl, at(where, "frames"));
            } else {
                span.first = span.last = frameRef(*frames, tl, at(where, "frames"));
            }
            if (span.last < span.first)
                fault(at(where, "frames"), "the last frame comes before the first");
        }

        // The child's own placement becomes a key on its first frame, so the list is not empty and
        // the loop below has something to inherit from.
        Keyframe key;
        key.frame = span.first;
        readPlacement(def, key.placement, where);
        span.keys.push_back(key);
        if (const Json* keys = member(def, "keys")) {
            if (!keys->is_array())
                fault(at(where, "keys"), "must be a list of keyframes");
            for (size_t i = 0; i < keys->size(); ++i) {
                const Json& k = (*keys)[i];
                std::string w = at(at(where, "keys"), i);
                allowOnly(k, {"frame", "x", "y", "scale", "scaleX", "scaleY", "rotation", "alpha", "tween", "ease"}, w);
                const Json* frame = member(k, "frame");
                if (!frame)
                    fault(at(w, "frame"), "is missing");
                // Starts as a copy of the previous key, so only the placement fields that change
                // need writing. Tween and ease are reset below because they belong to one key and
                // must not carry over.
                Keyframe next = span.keys.back();
                next.frame = frameRef(*frame, tl, at(w, "frame"));
                next.tween = false;
                next.ease = 0;
                if (next.frame < span.first || next.frame > span.last)
                    fault(at(w, "frame"), "lies outside the child's frames");
                readPlacement(k, next.placement, w);
                next.tween = boolean(k, "tween", false, w);
                next.ease = number(k, "ease", 0, w);
                if (next.ease < -1 || next.ease > 1)
                    fault(at(w, "ease"), "must be -1 (ease in) to 1 (ease out)");
                // Take a child on frames 5 to 20 with x 10, and keys at 5 with y 3 and at 12 with
                // x 40. The first key falls on the span's own and replaces it, giving x 10, y 3;
                // the second is appended as x 40, y 3. A second key on frame 5 would have i at 1,
                // fail this test and be refused below. Replacing loses nothing, as `next` began as
                // a copy of the key it replaces.
                if (next.frame == span.keys.back().frame && span.keys.size() == 1 && i == 0) {
                    span.keys.back() = next; // a key on the first frame refines the span's own placement
                } else if (next.frame <= span.keys.back().frame) {
                    fault(at(w, "frame"), "keys must come in order of frame, one per frame");
                } else {
                    span.keys.push_back(next);
                }
            }
        }
        return span;
    }

    // Runs over the symbols once they are all in the library. unfold dereferences the result of
    // its lookup without a test and relies on this having passed.
    void checkReferences(const std::string& where)
    {
        for (auto& [name, symbol] : out_.library->symbols())
            for (size_t i = 0; i < symbol->timeline.children.size(); ++i) {
                const ChildSpan& span = symbol->timeline.children[i];
                if (!out_.library->find(span.symbol))
                    fault(at(where, name), "the child '" + span.name + "' plays '" + span.symbol +
                                               "', which is no symbol of the module");
            }
    }

    /// Clips that `name` makes with everything it holds; refuses symbols that hold
    /// themselves and nesting past the limit, which would never end or exhaust the stack.
    uint64_t unfold(const std::string& name, int level, std::map<std::string, int>& state,
                    std::map<std::string, uint64_t>& sizes)
    {
        // Results are kept by symbol, so one that is used in many places is walked once. Without
        // this, a chain in which each symbol holds the next one twice would double the work at
        // every level.
        if (auto it = sizes.find(name); it != sizes.end())
            return it->second;
        // A state of 1 means that the symbol is still being unfolded further up the call chain, so
        // meeting it again closes a circle. A state of 2 means finished. Simply using a symbol
        // twice is no circle, because by the second use it is finished and answered from `sizes`.
        if (state[name] == 1)
            fault("manifest.json", "the symbol '" + name + "' holds itself");
        if (level > limits_.nesting)
            fault("manifest.json", "symbols nest deeper than " + std::to_string(limits_.nesting) + " levels at '" +
                                       name + "'");
        state[name] = 1;
        // Starts at 1 for the clip itself. If "dot" holds nothing, "ball" holds two dots and the
        // root holds three balls, the results are 1, then 1 + 2 = 3, then 1 + 3 × 3 = 10.
        uint64_t total = 1;
        for (const ChildSpan& span : out_.library->find(name)->timeline.children) {
            total += unfold(span.symbol, level + 1, state, sizes);
            // Stopping as soon as the limit is passed keeps the sum from growing through repeated
            // multiplication until it overflows.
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
    // Graphics already made, by their path in the archive.
    std::map<std::string, std::shared_ptr<Graphic>> svgs_;
};

} // namespace

// Accepts relative paths with forward slashes. Backslashes and colons are refused because Windows
// reads them as separators and drive marks, and a zero byte because C functions would end the name
// there.
bool safeEntryName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    // Goes through the parts between slashes. "a/../b" is refused at its second part, while "a..b"
    // passes, because only a part that is exactly ".." counts. For "art/" the last round starts at
    // the end of the string and sees an empty part with no slash after it, which is allowed.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        size_t end = slash == std::string_view::npos ? name.size() : slash;
        std::string_view part = name.substr(start, end - start);
        if (part == "..")
            return false;
        if (part.empty() && slash != std::string_view::npos)
            return false; // "a//b"
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return true;
}

// Returns the first reference that leads outside, in the document's own spelling, or nothing. It
// searches the text and does not parse the XML, so it also sees matches in comments and plain text
// and may refuse a document for those. The kinds are searched one after another, so the one
// reported need not be the first in the document.
std::optional<std::string> externalReference(std::string_view svg)
{
    // Searching a lower-case copy makes the match independent of case. Offsets fit both strings,
    // since lower() keeps the length.
    const std::string s = lower(svg);
    auto inside = [](std::string_view value) {
        // Spaces in front are skipped, so " #ball" counts as a reference within the document. An
        // empty value names nothing and passes; what remains must begin with # or with data:,
        // which carries its content along.
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
            value.remove_prefix(1);
        return value.empty() || value.front() == '#' || value.substr(0, 5) == "data:";
    };
    auto skipSpace = [&](size_t i) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        return i;
    };
    // Cut to 80 characters, as the text ends up in an error message and a document can run on for
    // long after the match.
    auto original = [&](size_t from, size_t to) { return std::string(svg.substr(from, std::min<size_t>(to - from, 80))); };

    // href="…" and xlink:href="…" (also in <?xml-stylesheet?> and xi:include)
    for (size_t i = s.find("href"); i != std::string::npos; i = s.find("href", i + 4)) {
        size_t j = skipSpace(i + 4);
        // The word without an equals sign after it is no attribute, so the search moves on.
        if (j >= s.size() || s[j] != '=')
            continue;
        j = skipSpace(j + 1);
        // A value without quotes cannot be delimited reliably, so it is reported without looking
        // at what it holds.
        if (j >= s.size() || (s[j] != '"' && s[j] != '\''))
            return original(i, s.size());
        // Searches for the same kind of quote that opened the value, so the other kind may appear
        // inside it. A value that is not closed runs to the end of the document.
        size_t end = s.find(s[j], j + 1);
        if (end == std::string::npos)
            end = s.size();
        if (!inside(std::string_view(s).substr(j + 1, end - j - 1)))
            return original(j + 1, end);
    }
    // url(…) in attributes and style sheets
    for (size_t i = s.find("url("); i != std::string::npos; i = s.find("url(", i + 4)) {
        size_t j = skipSpace(i + 4);
        // Only the opening quote is skipped. For url('#g') the value is then #g with the closing
        // quote still on it, which does no harm because inside() looks only at the beginning.
        if (j < s.size() && (s[j] == '"' || s[j] == '\''))
            ++j;
        size_t end = s.find(')', j);
        if (end == std::string::npos)
            end = s.size();
        if (!inside(std::string_view(s).substr(j, end - j)))
            return original(j, end);
    }
    // Refused whatever it names: there is no test with inside() here.
    if (size_t i = s.find("@import"); i != std::string::npos)
        return original(i, s.size());
    // An external entity names a file or URL for the parser to fetch.
    for (size_t i = s.find("<!entity"); i != std::string::npos; i = s.find("<!entity", i + 8)) {
        size_t end = s.find('>', i);
        // The two keywords are searched for anywhere in the declaration, so an entity that merely
        // has "system" or "public" in its text is refused as well. Entities without either word
        // hold their text in the document and pass.
        std::string_view decl = std::string_view(s).substr(i, end == std::string::npos ? std::string::npos : end - i);
        if (decl.find("system") != std::string_view::npos || decl.find("public") != std::string_view::npos)
            return original(i, end == std::string::npos ? s.size() : end);
    }
    return std::nullopt;
}

std::unique_ptr<ModuleContent> readModule(std::span<const uint8_t> bytes, const std::string& name,
                                          std::string* error, const ModuleLimits& limits)
{
    // Filled step by step by the reader. When something throws, it is dropped with whatever it
    // holds, so the caller gets a whole module or null.
    auto out = std::make_unique<ModuleContent>();
    out->library = std::make_shared<Library>();
    out->library->name = name;
    try {
        if (bytes.size() > limits.fileBytes)
            fault("", "the file is larger than the limit of " + std::to_string(limits.fileBytes) + " bytes");
        Archive archive(bytes, limits);
        // The reader only borrows the archive, the limits and the content, and is gone at the end
        // of this statement. Text art comes back without graphics; the caller has to run setText
        // on each text, as readDocument does.
        Reader(archive, limits, *out).read();
        return out;
    } catch (const Fault& f) {
        if (error)
            *error = f.message;
    } catch (const std::bad_alloc&) {
        // This clause must stand before the one for std::exception, from which bad_alloc is
        // derived.
        if (error)
            *error = "out of memory while reading";
    } catch (const std::exception& e) {
        // Whatever the reader did not turn into a Fault itself, such as a JSON exception other
        // than a parse error. It stops here, so callers only have to test for null.
        if (error)
            *error = e.what();
    }
    return nullptr;
}

// Makes the graphic from the current text and style and puts it in place of the symbol's old one.
// Changing either field has no effect on the symbol until this is called again. A text without a
// symbol is left alone.
void setText(TextArt& text)
{
    if (text.symbol)
        text.symbol->graphic = makeText(text.text, text.style);
}

// Reads a whole regular file into `out`, or returns false and says why if `error` is not null.
// `out` is meaningful only on success.
bool readFileBytes(const std::filesystem::path& path, uint64_t maxBytes, std::vector<uint8_t>& out, std::string* error)
{
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (status.type() != std::filesystem::file_type::regular) {
        // What the system says: a folder that may not be read is no missing file.
        if (error)
            *error = status.type() == std::filesystem::file_type::not_found ? "no such file"
                     : ec                                                 ? "cannot read: " + ec.message()
                                                                          : "not a file";
        return false;
    }
    uint64_t size = std::filesystem::file_size(path, ec);
    // The size is checked before the buffer is allocated, so a huge file costs no memory.
    if (ec || size > maxBytes) {
        if (error)
            *error = ec ? "cannot read: " + ec.message()
                        : "the file is larger than the limit of " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    // Cleared first, so that a value other than 0 after the open comes from this attempt and not
    // from an earlier call.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = errno ? "cannot read: " + std::generic_category().message(errno) : "cannot read the file";
        return false;
    }
    out.assign(size_t(size), 0);
    // Must get exactly the measured size and then the end of the file. A file that shrank in the
    // meantime fails the read, and one that grew fails the peek. An empty file passes with an
    // empty buffer and is refused later, when the archive is opened.
    if (!in.read(reinterpret_cast<char*>(out.data()), std::streamsize(size)) || in.peek() != EOF) {
        if (error)
            *error = "cannot read the file";
        return false;
    }
    return true;
}

std::optional<Document> readDocument(const std::filesystem::path& path, std::string* error, const ModuleLimits& limits)
{
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path, limits.fileBytes, bytes, error))
        return std::nullopt;
    // The file name without folder and extension becomes the library's name: "lessons/colours.zip"
    // gives "colours".
    auto content = readModule(bytes, path.stem().string(), error, limits);
    if (!content)
        return std::nullopt;
    // Text graphics are made here, while the list of texts still exists. The document keeps only
    // the library and the root's name; the texts and the list of logic classes go with `content`.
    for (TextArt& t : content->texts)
        setText(t);
    return Document{std::move(content->library), std::move(content->root)};
}

} // namespace koravi
