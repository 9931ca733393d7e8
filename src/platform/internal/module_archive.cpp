// SPDX-License-Identifier: GPL-3.0-or-later
// Module archives and module files: the archive's table of entries checked before anything
// is unpacked, entry names that can only be plain relative paths, and whole files read
// with a size limit, saying what the system says when they cannot be.
#include "platform/internal/module_archive.h"

#include "platform/internal/module_fault.h"

#include <unzip.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace koravi {

/// The archive as minizip reads it: from the bytes in memory, through callbacks.
struct Archive::Unzip {
    // A view of the caller's bytes, not a copy: they must stay in place as long as this reader is
    // used.
    std::span<const uint8_t> bytes;
    // The read position that minizip's tell, seek and read callbacks share.
    uint64_t at = 0;
    unzFile file = nullptr;

    // Opens the archive with this object as the opaque pointer of the callbacks, so the object
    // must not move afterwards; Archive keeps it on the heap for its whole life. When minizip
    // finds no directory, file stays null and the Archive constructor reports it.
    explicit Unzip(std::span<const uint8_t> b) : bytes(b)
    {
        zlib_filefunc64_def io{};
        io.zopen64_file = [](voidpf opaque, const void*, int) -> voidpf { return opaque; };
        io.zread_file = [](voidpf opaque, voidpf, void* buf, uLong size) -> uLong {
            auto& u = *static_cast<Unzip*>(opaque);
            // Reads are cut to what is left, and a position at the end gives 0. With 100 bytes,
            // position 90 and a request for 20, 10 bytes are copied.
            uint64_t n = std::min<uint64_t>(size, u.at < u.bytes.size() ? u.bytes.size() - u.at : 0);
            std::memcpy(buf, u.bytes.data() + u.at, size_t(n));
            u.at += n;
            return uLong(n);
        };
        io.zwrite_file = [](voidpf, voidpf, const void*, uLong) -> uLong { return 0; };
        io.ztell64_file = [](voidpf opaque, voidpf) -> ZPOS64_T { return static_cast<Unzip*>(opaque)->at; };
        io.zseek64_file = [](voidpf opaque, voidpf, ZPOS64_T offset, int origin) -> long {
            auto& u = *static_cast<Unzip*>(opaque);
            uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                            : origin == ZLIB_FILEFUNC_SEEK_CUR ? u.at
                                                               : u.bytes.size();
            // Offset is compared first, so the subtraction cannot wrap and base + offset is never
            // formed when it would pass the end. With 100 bytes and base 90, an offset of 20 fails
            // because 90 > 80; an offset of 10 lands exactly on the end and is allowed.
            if (offset > u.bytes.size() || base > u.bytes.size() - offset)
                return -1;
            u.at = base + offset;
            return 0;
        };
        io.zclose_file = [](voidpf, voidpf) -> int { return 0; };
        io.zerror_file = [](voidpf, voidpf) -> int { return 0; };
        io.opaque = this;
        file = unzOpen2_64("module", &io);
    }
    ~Unzip()
    {
        if (file)
            unzClose(file);
    }
};

Archive::Archive(std::span<const uint8_t> bytes, const ModuleLimits& limits) : limits_(limits)
{
    // An empty file gets its own message here instead of the general one about a missing
    // directory.
    if (bytes.empty())
        moduleFault("", "the file is empty");
    unzip_ = std::make_unique<Unzip>(bytes);
    unzFile zip = unzip_->file;
    unz_global_info64 global{};
    if (!zip || unzGetGlobalInfo64(zip, &global) != UNZ_OK)
        moduleFault("", "not a readable archive: no zip directory");

    // The count is tested before the loop, so an oversized directory costs no walk and no memory
    // for its entries.
    if (global.number_entry > limits_.entries)
        moduleFault("", "the archive holds " + std::to_string(global.number_entry) +
                          " entries, more than the limit of " + std::to_string(limits_.entries));
    uint64_t total = 0;
    int status = unzGoToFirstFile(zip);
    for (uint64_t i = 0; i < global.number_entry; ++i) {
        unz_file_info64 info{};
        char raw[1024];
        if (status != UNZ_OK || unzGetCurrentFileInfo64(zip, &info, raw, sizeof raw, nullptr, 0, nullptr, 0) != UNZ_OK)
            moduleFault("", "not a readable archive: its directory is damaged");
        // The length comes from the directory, not from a terminator, so a zero byte inside the
        // name stays in the string and safeEntryName can refuse it. Names of 1024 bytes or more do
        // not fit the buffer; they are cut to 1023 for the message and refused below.
        std::string name(raw, std::min<size_t>(info.size_filename, sizeof raw - 1));
        if (info.size_filename >= sizeof raw || !safeEntryName(name))
            moduleFault("", "the archive entry '" + name + "' is not a plain relative path");
        // Bit 0 of a zip entry's flags marks it as encrypted.
        if (info.flag & 1)
            moduleFault(name, "the archive entry is encrypted");
        if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
            moduleFault(name, "cannot read the archive entry: it is packed in a way this program does not read");
        // The second bound is there because read asks minizip for the whole entry at once and gets
        // the number of bytes back as an int.
        if (info.uncompressed_size > limits_.entryBytes || info.uncompressed_size > uint64_t(INT32_MAX))
            moduleFault(name, "unpacks to " + std::to_string(info.uncompressed_size) +
                                  " bytes, more than the limit of " + std::to_string(limits_.entryBytes));
        // The sum is tested after each entry, and one entry adds at most INT32_MAX, so it stops
        // just past the limit long before 64 bits could overflow.
        total += info.uncompressed_size;
        if (total > limits_.totalBytes)
            moduleFault("", "the archive unpacks to more than the limit of " + std::to_string(limits_.totalBytes) +
                          " bytes");
        unz64_file_pos pos{};
        // The position in the directory is kept so that read can jump straight to the entry
        // instead of searching for its name.
        unzGetFilePos64(zip, &pos);
        // The emplace fails when the name is already in the map. Refusing it keeps a name from
        // standing for two different contents.
        if (!entries_.emplace(name, Entry{pos.pos_in_zip_directory, pos.num_of_file, info.uncompressed_size}).second)
            moduleFault(name, "the archive holds this entry twice");
        status = unzGoToNextFile(zip);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE)
        moduleFault("", "not a readable archive: its directory holds more entries than it says");
}

// Defined here because the unique_ptr can destroy an Unzip only where that type is complete.
Archive::~Archive() = default;

// Unpacks one entry through the shared reader, which has one current entry at a time, so calls
// must not overlap. Faults about the contents name the entry itself; a missing entry is reported
// at where, the place that asked for it.
std::string Archive::read(const std::string& name, const std::string& where)
{
    auto it = entries_.find(name);
    if (it == entries_.end())
        moduleFault(where, "the archive holds no '" + name + "'");
    unzFile zip = unzip_->file;
    unz64_file_pos pos{it->second.directoryAt, it->second.entryIndex};
    if (unzGoToFilePos64(zip, &pos) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
        moduleFault(name, "cannot unpack: its local header does not match the directory");
    // The declared size was checked against the limits; never read past it, whatever the
    // compressed stream holds.
    std::string data(size_t(it->second.size), '\0');
    // An empty entry skips this read; got is then 0, which equals the size, and the test for extra
    // data still runs.
    int got = data.empty() ? 0 : unzReadCurrentFile(zip, data.data(), unsigned(data.size()));
    char extra = 0;
    // One more byte is asked for once the declared size is reached. A 1 here means the stream goes
    // on past it, and the entry is refused below.
    int more = got == int(data.size()) ? unzReadCurrentFile(zip, &extra, 1) : 0;
    int closed = unzCloseCurrentFile(zip); // checks the CRC once all was read
    // The entry is already closed by now, so a fault thrown from here on leaves none open in the
    // reader. Damage and a wrong size are reported before the checksum, which means something only
    // for an entry read to its end.
    if (got < 0 || more < 0)
        moduleFault(name, "cannot unpack: the packed data is damaged");
    if (got != int(data.size()) || more != 0)
        moduleFault(name, "unpacks to another size than the archive declares");
    if (closed == UNZ_CRCERROR)
        moduleFault(name, "cannot unpack: its checksum does not match");
    return data;
}

// Accepts relative paths with forward slashes. "art/ball.svg" and "a..b" pass; "/a", "a\b", "c:a",
// "a/../b" and "a//b" do not. A trailing slash as in "art/" passes, since archives name folders
// that way; assetPath refuses it where a file is needed.
bool safeEntryName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    // The bound includes the size itself: after the slash of "art/" start is 4, equal to the size,
    // and the empty last part is looked at before the loop ends.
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

// Fills out with the whole file and returns true, or returns false with the reason in error when
// error is not null. After a failure out may have been resized or partly filled and must not be
// used.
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
    // Opening a stream reports no cause of its own, so errno is cleared first; otherwise a value
    // left by an earlier call could be shown as the reason.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = errno ? "cannot read: " + std::generic_category().message(errno) : "cannot read the file";
        return false;
    }
    out.assign(size_t(size), 0);
    // The size was taken before the file was opened. A file that shrank since then fails the read,
    // and one that grew still has a byte at peek, so both are refused. An empty file passes with
    // zero bytes.
    if (!in.read(reinterpret_cast<char*>(out.data()), std::streamsize(size)) || in.peek() != EOF) {
        if (error)
            *error = "cannot read the file";
        return false;
    }
    return true;
}

} // namespace koravi
