// SPDX-License-Identifier: GPL-3.0-or-later
// Packing a module: expand the template with its parameters, gather the assets the
// manifest names, write a zip archive that is the same byte for byte on every build, and
// read it back with the program's reader.
#include "packer.h"

#include "platform/internal/module_format.h"
#include "platform/internal/sound_decode.h"

#include <nlohmann/json.hpp>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace koravi::pack {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Carries a finished message from any depth of the helpers up to packModule or makeArchive, which
// turn it into an empty result and the caller's error text. It does not derive from
// std::exception, so a handler for that type alone would let it through.
struct Fault {
    std::string message;
};

// Because it is marked as not returning, functions such as readJson may end in a call to it
// without a return value.
[[noreturn]] void fault(const std::string& message) { throw Fault{message}; }

// Binary mode keeps the bytes as they are on disk, which matters because recordings are read here
// as well as JSON and SVG. An empty file gives an empty string and no fault.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fault("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The ordered JSON type keeps members in the order of the file, so the manifest that packModule
// writes out keeps that order too. Only parse errors are reworded here; a Fault from readText
// passes through with its own message.
Json readJson(const fs::path& path)
{
    try {
        return Json::parse(readText(path));
    } catch (const Json::parse_error& e) {
        fault(path.string() + ": not valid JSON: " + e.what());
    }
}

/// Evaluates a placeholder's arithmetic: numbers, parameters, + - * / and parentheses,
/// so that a template can lay out what it repeats ("${300 + 150 * (i - 1)}").
class Expression {
public:
    // Keeps references to all three arguments, so they must outlive the object.
    Expression(const std::string& text, const Json& params, const std::string& where)
        : s_(text), params_(params), where_(where)
    {
    }
    // Descends from sum to product to unary, which gives * and / precedence over + and -. With i =
    // 3, "300 + 150 * (i - 1)" reads 300, then the product 150 * 2 = 300, and returns 600. The
    // whole text must be used up: "2 3" stops after the 2 and faults.
    double evaluate()
    {
        double v = sum();
        space();
        if (at_ != s_.size())
            fault(where_ + ": cannot read '${" + s_ + "}'");
        return v;
    }

private:
    void space()
    {
        while (at_ < s_.size() && s_[at_] == ' ')
            ++at_;
    }
    // Skips blanks first and consumes the character only on a match, so callers can try one
    // operator after another at the same place.
    bool take(char c)
    {
        space();
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // The loop joins terms from left to right, so 10 - 3 - 2 is (10 - 3) - 2 = 5. Recursing on the
    // right side instead would give 9.
    double sum()
    {
        double v = product();
        for (;;) {
            if (take('+'))
                v += product();
            else if (take('-'))
                v -= product();
            else
                return v;
        }
    }
    // Also works from left to right, and in floating point: 7 / 2 is 3.5, not 3.
    double product()
    {
        double v = unary();
        for (;;) {
            if (take('*'))
                v *= unary();
            else if (take('/'))
                v /= unary();
            else
                return v;
        }
    }
    double unary()
    {
        // The minus applies to the next operand alone, before any * or /, and may be repeated:
        // "--2" is 2.
        if (take('-'))
            return -unary();
        if (take('(')) {
            double v = sum();
            if (!take(')'))
                fault(where_ + ": a '(' without its ')' in '${" + s_ + "}'");
            return v;
        }
        space();
        size_t start = at_;
        // The casts are needed because the character functions are undefined for negative char
        // values. Names are made of letters, digits and underscores, so inside an expression "a-b"
        // means a minus b.
        if (at_ < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[at_])) || s_[at_] == '_')) {
            while (at_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[at_])) || s_[at_] == '_'))
                ++at_;
            std::string name = s_.substr(start, at_ - start);
            auto it = params_.find(name);
            if (it == params_.end())
                fault(where_ + ": no parameter '" + name + "'");
            // Strings and booleans cannot take part in arithmetic; they can be used only as a
            // placeholder's whole text, which placeholder() looks up before it comes here.
            if (!it->is_number())
                fault(where_ + ": the parameter '" + name + "' is no number to count with");
            return it->get<double>();
        }
        while (at_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[at_])) || s_[at_] == '.'))
            ++at_;
        // Nothing was consumed, so there is no operand where one is due, as after the star in "3
        // *".
        if (start == at_)
            fault(where_ + ": cannot read '${" + s_ + "}'");
        return std::stod(s_.substr(start, at_ - start));
    }

    const std::string& s_;
    const Json& params_;
    const std::string& where_;
    // The reading position shared by all the parsing methods. It only moves forward and is not
    // reset, so one object serves one evaluation.
    size_t at_ = 0;
};

/// The value of one placeholder: a parameter as it is, or the number an expression makes.
Json placeholder(const std::string& inner, const Json& params, const std::string& where)
{
    // The exact text is looked up first, so a parameter may be a string or a boolean, or have a
    // name that an expression could not spell. The text is not trimmed: "${ n }" misses here and
    // goes on as an expression, which takes numbers only.
    if (auto it = params.find(inner); it != params.end())
        return *it;
    double v = Expression(inner, params, where).evaluate();
    // Whole results become integers, so they are written as 600 rather than 600.0 and pass
    // expand's test for a repeat count. 6 / 2 gives the integer 3, while 7 / 2 stays 3.5. The
    // bound keeps the conversion within int64_t and within the range where a double holds whole
    // numbers exactly.
    if (v == std::trunc(v) && std::abs(v) < 1e15)
        return int64_t(v);
    return v;
}

/// Replaces each ${…} in `s` by its value written as text.
std::string substitute(const std::string& s, const Json& params, const std::string& where)
{
    // One pass from left to right; inserted values are not scanned again, so a "${" inside a
    // parameter's value stays as text. For "x${i}y" with i = 2, open is 1 and close is 4, the
    // inner text is "i", and the scan goes on at 5 to give "x2y".
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        size_t open = s.find("${", i);
        if (open == std::string::npos) {
            out += s.substr(i);
            break;
        }
        // The first '}' ends the placeholder, so its text cannot contain one.
        size_t close = s.find('}', open + 2);
        if (close == std::string::npos)
            fault(where + ": '${' without its '}'");
        Json v = placeholder(s.substr(open + 2, close - open - 2), params, where);
        out += s.substr(i, open - i);
        // Strings go in bare, since dump() would put quotes around them. Other values take their
        // JSON form, such as true or 3.5.
        out += v.is_string() ? v.get<std::string>() : v.dump();
        i = close + 1;
    }
    return out;
}

/// Substitutes through a manifest. A string that is one whole ${…} takes the value's own
/// type, so numbers stay numbers; {"$repeat": N, "$each": …} in a list stands for N
/// copies of its "$each", in which ${i} counts 1 to N; an object's member whose value is
/// {"$if": C, "$then": …} is kept (as its "$then") only when C is true or above 0, so one
/// template can leave out what some of its modules never use.
Json expand(const Json& v, const Json& params, const std::string& where)
{
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        // The size test leaves out the empty "${}", and the search for a second "${" sends
        // "${a}${b}" to substitute, which joins both as text. With n = 4, "${n}" becomes the
        // number 4, but "${n} px" the string "4 px".
        if (s.size() > 3 && s.starts_with("${") && s.back() == '}' && s.find("${", 2) == std::string::npos)
            return placeholder(s.substr(2, s.size() - 3), params, where);
        return substitute(s, params, where);
    }
    if (v.is_object()) {
        Json out = Json::object();
        for (auto& [key, value] : v.items()) {
            // Keys may hold placeholders too. If two keys come out the same, the later member
            // replaces the value of the earlier one.
            std::string k = substitute(key, params, where);
            // Conditions are recognised only as the value of an object's member; a list item with
            // "$if" is expanded like any other object.
            if (value.is_object() && value.contains("$if")) {
                if (value.size() != 2 || !value.contains("$then"))
                    fault(where + "." + k + ": a condition is {\"$if\": …, \"$then\": …}");
                Json keep = expand(value["$if"], params, where + "." + k + ".$if");
                if (!keep.is_boolean() && !keep.is_number())
                    fault(where + "." + k + ": a condition is true, false or a number");
                // The "$then" part is expanded only when it is kept, so a placeholder in a dropped
                // part may name a parameter that does not exist. A numeric condition of 0 or -1
                // drops the member.
                if (keep.is_boolean() ? keep.get<bool>() : keep.get<double>() > 0)
                    out[k] = expand(value["$then"], params, where + "." + k);
                continue;
            }
            out[k] = expand(value, params, where + "." + k);
        }
        return out;
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (size_t i = 0; i < v.size(); ++i) {
            std::string w = where + "[" + std::to_string(i) + "]";
            const Json& item = v[i];
            if (!item.is_object() || !item.contains("$repeat")) {
                out.push_back(expand(item, params, w));
                continue;
            }
            Json count = expand(item["$repeat"], params, w + ".$repeat");
            // The count must have come out as an integer, and 0 gives no copies at all. The size
            // test refuses stray members: two are allowed without "$as" and three with it.
            if (!count.is_number_integer() || count.get<int64_t>() < 0 || count.get<int64_t>() > 1000 ||
                !item.contains("$each") || item.size() != (item.contains("$as") ? 3u : 2u))
                fault(w + ": a repeat is {\"$repeat\": 0 to 1000, \"$each\": …} with at most an \"$as\" name");
            // "$as" gives the counter another name, so that an inner repeat can still use the
            // counter of the one around it.
            std::string name = item.value("$as", std::string("i"));
            // The counter goes into a copy, so it hides a parameter of the same name only within
            // this repeat. A count of 3 with "${300 + 150 * (i - 1)}" yields 300, 450 and 600.
            Json inner = params;
            for (int64_t k = 1; k <= count.get<int64_t>(); ++k) {
                inner[name] = k;
                out.push_back(expand(item["$each"], inner, w));
            }
        }
        return out;
    }
    // Numbers, booleans and null have nothing to expand.
    return v;
}

/// The asset paths a manifest names, in a stable order.
std::set<std::string> assetsOf(const Json& manifest)
{
    // The set packs a file once however often it is named, and its sorted order fixes the order of
    // the archive's entries. Members of another shape than expected are passed over here without a
    // fault.
    std::set<std::string> out;
    if (auto s = manifest.find("sounds"); s != manifest.end() && s->is_object())
        for (auto& [name, file] : s->items())
            if (file.is_string())
                out.insert(file.get<std::string>());
    if (auto syms = manifest.find("symbols"); syms != manifest.end() && syms->is_object())
        for (auto& [name, def] : syms->items()) {
            if (!def.is_object())
                continue;
            auto art = def.find("art");
            if (art == def.end() || !art->is_object())
                continue;
            if (auto svg = art->find("svg"); svg != art->end() && svg->is_string())
                out.insert(svg->get<std::string>());
        }
    return out;
}

/// The voice files content/shared/voice/lines.tsv lists (paths under `content`): the
/// sounds that other languages speak in recordings of their own.
std::set<std::string> voiceFiles(const fs::path& content)
{
    // Without the list the stream fails at once and the set stays empty, so packModule adds no
    // recordings in other languages.
    std::set<std::string> out;
    std::ifstream in(content / "shared/voice/lines.tsv");
    std::string row;
    // The path is the text before the first tab; a row without a tab is taken whole. Empty rows
    // and those starting with '#' are skipped.
    while (std::getline(in, row))
        if (!row.empty() && row[0] != '#')
            out.insert(row.substr(0, row.find('\t')));
    return out;
}

bool isText(const std::string& path) { return path.ends_with(".svg") || path.ends_with(".json"); }

/// A zip archive made in memory; entries keep a fixed time, so the bytes depend only on
/// the content.
std::vector<uint8_t> zipEntries(const std::vector<std::pair<std::string, std::string>>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    // Starts as an empty buffer that libzip enlarges as it writes, so no temporary file is needed.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        fault(std::string("cannot make an archive: ") + zip_error_strerror(&error));
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!zip) {
        // The archive takes over the source only when opening succeeds, so after a failure it must
        // be freed here.
        zip_source_free(buffer);
        fault(std::string("cannot make an archive: ") + zip_error_strerror(&error));
    }
    // Takes a second reference. Closing or discarding the archive drops its own, and this one
    // keeps the finished bytes readable; each way out below must therefore free the buffer once.
    zip_source_keep(buffer);
    const time_t kFixedTime = 946684800; // 2000-01-01
    for (auto& [name, data] : entries) {
        // The last argument, 0, leaves ownership of the data with the caller. libzip reads it only
        // in zip_close, so `entries` must stay alive and unchanged until then.
        zip_source_t* s = zip_source_buffer(zip, data.data(), data.size(), 0);
        // A successful add hands the source to the archive; after a failure it is still ours to
        // free. Without the overwrite flag a repeated name fails, so an asset called
        // "manifest.json" cannot replace the manifest.
        zip_int64_t index = s ? zip_file_add(zip, name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (s)
                zip_source_free(s);
            // Copied before the discard, because the text belongs to the archive object.
            std::string why = zip_strerror(zip);
            zip_discard(zip);
            zip_source_free(buffer);
            fault("cannot add " + name + " to the archive: " + why);
        }
        // Vorbis is compressed already; the rest shrinks well.
        zip_set_file_compression(zip, zip_uint64_t(index), isText(name) || name.ends_with(".wav") ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 9);
        zip_file_set_mtime(zip, zip_uint64_t(index), kFixedTime, 0);
    }
    // The entries are read, compressed and written to the buffer only now. When closing fails the
    // archive stays open, so it has to be discarded as well.
    if (zip_close(zip) != 0) {
        std::string why = zip_strerror(zip);
        zip_discard(zip);
        zip_source_free(buffer);
        fault("cannot write the archive: " + why);
    }
    std::vector<uint8_t> bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    // A failed stat or open, or a short read, leaves `bytes` empty, and that becomes the fault
    // below once the buffer is freed.
    if (zip_source_stat(buffer, &st) == 0 && zip_source_open(buffer) == 0) {
        bytes.resize(size_t(st.size));
        zip_int64_t got = zip_source_read(buffer, bytes.data(), bytes.size());
        zip_source_close(buffer);
        if (got != zip_int64_t(bytes.size()))
            bytes.clear();
    }
    zip_source_free(buffer);
    if (bytes.empty())
        fault("cannot read back the archive just made");
    return bytes;
}

} // namespace

namespace {

/// The first line (from 1) with an `opacity` attribute or style property; 0 when none.
size_t opacityLine(const std::string& svg)
{
    // The character before the word must be a blank, a semicolon or a quote, or the text must
    // start there. So "fill-opacity" and "stroke-opacity", with a hyphen in that place, do not
    // match.
    static const std::regex opacity(R"((^|[\s;"'])opacity\s*[=:])");
    std::smatch m;
    if (!std::regex_search(svg, m, opacity))
        return 0;
    auto at = svg.begin() + m.position(0);
    return size_t(std::count(svg.begin(), at, '\n')) + 1 + (*at == '\n' ? 1 : 0);
}

/// A generated manifest says so, and by what tool, under this key; the module need not.
constexpr const char* kNoteKey = "generated";

// Has to run before the check of a templated module's keys, which would refuse the note, and
// before the manifest is written into the archive. Anything but an object is left for later checks
// to judge.
void dropNote(Json& manifest, const fs::path& path)
{
    if (!manifest.is_object() || !manifest.contains(kNoteKey))
        return;
    if (!manifest[kNoteKey].is_string())
        fault(path.string() + ": \"" + kNoteKey + "\" must be a line saying what wrote the file");
    manifest.erase(kNoteKey);
}

} // namespace

// Returns either a module that the reader has accepted or nothing, with the reason in `error` if
// the caller gave one. Along the way it notes in `inputs` the files and folders the result depends
// on, which writeDepfile later lists for the build.
std::optional<Packed> packModule(const fs::path& content, const fs::path& source, std::string* error)
{
    try {
        Packed packed;
        fs::path sourceManifest = source / "manifest.json";
        packed.inputs.push_back(sourceManifest);
        Json manifest = readJson(sourceManifest);
        dropNote(manifest, sourceManifest);
        // Assets are looked for in this order: the module's folder, its template's if it has one,
        // then `content`. A module can thus replace a template's file by having one at the same
        // relative path.
        std::vector<fs::path> searched{source};
        Json params;
        // Without a template the manifest is packed unexpanded, and any "${" in it or in its
        // artwork stays as text.
        bool templated = manifest.is_object() && manifest.contains("template");
        if (templated) {
            for (auto& [key, value] : manifest.items())
                if (key != "template" && key != "params")
                    fault(sourceManifest.string() + ": a module made from a template holds only \"template\" and "
                                                    "\"params\", not '" + key + "'");
            if (!manifest["template"].is_string())
                fault(sourceManifest.string() + ": \"template\" must name a folder in templates/");
            std::string name = manifest["template"].get<std::string>();
            // Checked before the name is joined into a path below templates/.
            if (!safeEntryName(name))
                fault(sourceManifest.string() + ": '" + name + "' is no template name");
            fs::path templateDir = content / "templates" / name;
            fs::path templateManifest = templateDir / "manifest.json";
            packed.inputs.push_back(templateManifest);
            Json tmpl = readJson(templateManifest);
            if (!tmpl.is_object())
                fault(templateManifest.string() + ": must be an object");
            dropNote(tmpl, templateManifest);
            // The template's own "params" are the defaults and the module's values go over them.
            // Defaults n = 3 and size = 40 with a given n = 5 make n = 5 and size = 40.
            params = tmpl.value("params", Json::object());
            Json given = manifest.value("params", Json::object());
            if (!params.is_object() || !given.is_object())
                fault(sourceManifest.string() + ": \"params\" must be an object");
            for (auto& [key, value] : given.items()) {
                if (!value.is_primitive() || value.is_null())
                    fault(sourceManifest.string() + ": the parameter '" + key + "' must be a number, a string or "
                                                    "true or false");
                // A name the template does not list is added as well, without a fault.
                params[key] = value;
            }
            // Removed before expanding, so the defaults are neither searched for placeholders nor
            // packed.
            tmpl.erase("params");
            manifest = expand(tmpl, params, templateManifest.string());
            searched.push_back(templateDir);
        }
        searched.push_back(content);

        std::vector<std::pair<std::string, std::string>> entries;
        entries.emplace_back("manifest.json", manifest.dump(1));
        const std::set<std::string> voices = voiceFiles(content);
        // Listed only when present, because a prerequisite that does not exist can stop the build
        // or make it run again each time.
        if (fs::is_regular_file(content / "shared/voice/lines.tsv"))
            packed.inputs.push_back(content / "shared/voice/lines.tsv");
        // The shared voices this module uses, for which recordings in other languages are looked
        // up below.
        std::vector<std::string> spoken;
        std::set<std::string> carried; // the languages it speaks besides its own
        for (const std::string& asset : assetsOf(manifest)) {
            if (!safeEntryName(asset))
                fault(sourceManifest.string() + ": the asset '" + asset + "' is not a plain relative path");
            fs::path found;
            for (const fs::path& dir : searched)
                if (fs::is_regular_file(dir / asset)) {
                    found = dir / asset;
                    break;
                }
            if (found.empty())
                fault(sourceManifest.string() + ": no file '" + asset + "' in the module's folder" +
                      (templated ? ", its template's" : "") + " or " + content.string());
            packed.inputs.push_back(found);
            std::string data = readText(found);
            // Artwork is expanded wherever it was found, the module's own folder and `content`
            // included. It sees the module's parameters but not a repeat's counter, which exists
            // only inside expand.
            if (templated && asset.ends_with(".svg"))
                data = substitute(data, params, found.string());
            // Checked after substitution, because a parameter may bring the attribute in. A hit is
            // only a warning and the module is still packed.
            if (asset.ends_with(".svg"))
                if (size_t line = opacityLine(data))
                    packed.warnings.push_back(found.string() + ":" + std::to_string(line) +
                                              ": 'opacity' makes this artwork slow to draw; use fill-opacity, "
                                              "stroke-opacity or an opaque colour");
            entries.emplace_back(asset, std::move(data));
            // True only when the file came from `content` itself. If the module or its template
            // has its own file under that name, the relative path differs, and the shared voice's
            // other languages are not added.
            if (fs::relative(found, content).generic_string() == asset && voices.contains(asset))
                spoken.push_back(asset);
        }
        // Each language's recording of every voice the module speaks goes with it, as
        // voice/LANG/ID.ogg; the reader takes the one of the lesson's language.
        fs::path recordings = content / "voice";
        if (fs::is_directory(recordings)) {
            packed.inputs.push_back(recordings); // a language added or taken away
            // Directories are listed in no particular order; sorting them keeps the entries, and
            // so the archive's bytes, the same on each build.
            std::set<fs::path> languages;
            for (auto& e : fs::directory_iterator(recordings))
                if (e.is_directory())
                    languages.insert(e.path());
            for (const fs::path& language : languages) {
                packed.inputs.push_back(language); // a recording added or taken away
                for (const std::string& voice : spoken) {
                    // The same relative path finds the file under `content` and names it in the
                    // archive.
                    std::string entry = voiceEntry(language.filename().string(), voice);
                    fs::path file = content / entry;
                    // A language may lack some recordings. Such a voice is left out for that
                    // language, and the language counts as carried only if at least one file was
                    // found.
                    if (!fs::is_regular_file(file))
                        continue;
                    if (!safeEntryName(entry))
                        fault(file.string() + ": not a plain relative path inside a module");
                    packed.inputs.push_back(file);
                    entries.emplace_back(entry, readText(file));
                    carried.insert(language.filename().string());
                }
            }
        }
        packed.bytes = zipEntries(entries);

        // Every recording carried decodes to its end here: the loader decodes them behind
        // their module, where a fault part way would reach the child only as silence.
        for (auto& [entry, data] : entries)
            if (entry.ends_with(".ogg") || entry.ends_with(".wav"))
                if (std::string why; !decodeSound({reinterpret_cast<const uint8_t*>(data.data()), data.size()}, &why))
                    fault(source.string() + ": the recording '" + entry + "' does not decode: " + why);
        // Reads the finished archive back, so a manifest the reader refuses fails the build
        // instead of reaching the program.
        std::string problem;
        if (!readModule(packed.bytes, source.filename().string(), &problem))
            fault(source.string() + ": the module does not read: " + problem);
        // Repeated for each language carried, because the read above names none and the reader
        // chooses recordings by language.
        for (const std::string& language : carried)
            if (!readModule(packed.bytes, source.filename().string(), &problem, {}, language))
                fault(source.string() + ": the module does not read in '" + language + "': " + problem);
        return packed;
    } catch (const Fault& f) {
        if (error)
            *error = f.message;
    } catch (const std::exception& e) {
        // Errors that do not come through fault() land here, such as a JSON member of the wrong
        // type, a number that cannot be converted or a folder that cannot be listed.
        if (error)
            *error = e.what();
    }
    return std::nullopt;
}

// Makes an archive from ready entries, without packModule's checks or its reading back. Only a
// Fault becomes an error text; other exceptions, such as running out of memory, go on to the
// caller.
std::optional<std::vector<uint8_t>> makeArchive(const std::vector<std::pair<std::string, std::string>>& entries,
                                                std::string* error)
{
    try {
        return zipEntries(entries);
    } catch (const Fault& f) {
        if (error)
            *error = f.message;
    }
    return std::nullopt;
}

bool writeModule(const fs::path& output, const Packed& packed, std::string* error)
{
    std::error_code ec;
    // The result in `ec` is not looked at here: if the folder is missing, opening the temporary
    // file fails and is reported below.
    if (output.has_parent_path())
        fs::create_directories(output.parent_path(), ec);
    // The bytes go to a file beside the output first, so a failed write leaves an earlier module
    // as it was. Staying in the same folder lets the rename work without crossing file systems.
    fs::path temporary = output;
    temporary += ".part";
    {
        // The inner block closes the stream before the rename, which Windows may refuse for a file
        // that is still open.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(packed.bytes.data()), std::streamsize(packed.bytes.size()));
        // The flush brings out errors from buffered writes, such as a full disk. It also catches a
        // file that did not open, as the stream has already failed by then.
        if (!out.flush()) {
            if (error)
                *error = "cannot write " + temporary.string();
            return false;
        }
    }
    fs::rename(temporary, output, ec);
    if (ec) {
        if (error)
            *error = "cannot write " + output.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// Writes one make rule with the module file as its target and the packed inputs as its
// prerequisites, so the build knows when to pack again.
bool writeDepfile(const fs::path& depfile, const fs::path& output, const Packed& packed, std::string* error)
{
    auto escaped = [](const fs::path& p) {
        std::string out;
        for (char c : fs::absolute(p).lexically_normal().string()) {
            if (c == ' ' || c == '#' || c == '\\')
                out += '\\';
            if (c == '$')
                out += '$';
            out += c;
        }
        return out;
    };
    std::error_code ec;
    if (depfile.has_parent_path())
        fs::create_directories(depfile.parent_path(), ec);
    std::ofstream out(depfile, std::ios::trunc);
    out << escaped(output) << ":";
    // Each input goes on a line of its own; the backslash before the newline continues the rule.
    for (const fs::path& input : packed.inputs)
        out << " \\\n  " << escaped(input);
    out << "\n";
    if (!out.flush()) {
        if (error)
            *error = "cannot write " + depfile.string();
        return false;
    }
    return true;
}

} // namespace koravi::pack
