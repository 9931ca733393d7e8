// Module archives and module files: the archive's table of entries checked before anything
// is unpacked, entry names that can only be plain relative paths, and whole files read
// with a size limit, saying what the system says when they cannot be.
#include "platform/internal/module_archive.h"

#include "platform/internal/module_fault.h"

#include <zip.h>

#include <cerrno>
#include <fstream>
#include <system_error>

namespace koravi {

Archive::Archive(std::span<const uint8_t> bytes, const ModuleLimits& limits) : limits_(limits), zip_(nullptr, zip_discard)
{
    if (bytes.empty())
        moduleFault("", "the file is empty");
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        std::string what = zip_error_strerror(&error);
        zip_error_fini(&error);
        moduleFault("", "not a readable archive: " + what);
    }
    zip_.reset(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!zip_) {
        zip_source_free(source);
        std::string what = zip_error_strerror(&error);
        zip_error_fini(&error);
        moduleFault("", "not a readable archive: " + what);
    }
    zip_error_fini(&error);

    zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
    if (count < 0 || uint64_t(count) > limits_.entries)
        moduleFault("", "the archive holds " + std::to_string(count) + " entries, more than the limit of " +
                      std::to_string(limits_.entries));
    uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(zip_.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
        std::string name = raw ? raw : "";
        if (!safeEntryName(name))
            moduleFault("", "the archive entry '" + name + "' is not a plain relative path");
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip_.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            moduleFault(name, "cannot read the archive entry");
        if (st.size > limits_.entryBytes)
            moduleFault(name, "unpacks to " + std::to_string(st.size) + " bytes, more than the limit of " +
                            std::to_string(limits_.entryBytes));
        total += st.size;
        if (total > limits_.totalBytes)
            moduleFault("", "the archive unpacks to more than the limit of " + std::to_string(limits_.totalBytes) +
                          " bytes");
        if (!entries_.emplace(name, zip_uint64_t(i)).second)
            moduleFault(name, "the archive holds this entry twice");
    }
}

std::string Archive::read(const std::string& name, const std::string& where)
{
    auto it = entries_.find(name);
    if (it == entries_.end())
        moduleFault(where, "the archive holds no '" + name + "'");
    zip_stat_t st;
    zip_stat_init(&st);
    zip_stat_index(zip_.get(), it->second, 0, &st);
    zip_file_t* file = zip_fopen_index(zip_.get(), it->second, 0);
    if (!file)
        moduleFault(name, std::string("cannot unpack: ") + zip_strerror(zip_.get()));
    // The declared size was checked against the limits; never read past it, whatever the
    // compressed stream holds.
    std::string data(size_t(st.size), '\0');
    zip_int64_t got = data.empty() ? 0 : zip_fread(file, data.data(), data.size());
    char extra = 0;
    zip_int64_t more = got == zip_int64_t(data.size()) ? zip_fread(file, &extra, 1) : 0;
    std::string problem = got < 0 || more < 0 ? zip_file_strerror(file) : "";
    zip_fclose(file);
    if (!problem.empty())
        moduleFault(name, "cannot unpack: " + problem);
    if (got != zip_int64_t(data.size()) || more != 0)
        moduleFault(name, "unpacks to another size than the archive declares");
    return data;
}

bool safeEntryName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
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
    if (ec || size > maxBytes) {
        if (error)
            *error = ec ? "cannot read: " + ec.message()
                        : "the file is larger than the limit of " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = errno ? "cannot read: " + std::generic_category().message(errno) : "cannot read the file";
        return false;
    }
    out.assign(size_t(size), 0);
    if (!in.read(reinterpret_cast<char*>(out.data()), std::streamsize(size)) || in.peek() != EOF) {
        if (error)
            *error = "cannot read the file";
        return false;
    }
    return true;
}

} // namespace koravi
