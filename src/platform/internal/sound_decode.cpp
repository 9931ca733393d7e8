// SPDX-License-Identifier: GPL-3.0-or-later
// Sound decoding: Vorbis through libvorbisfile reading from memory, WAV through SDL's
// reader; both end in SDL's converter, which resamples and mixes down to the mixer's format.
#include "platform/internal/sound_decode.h"

#include "platform/sound_data.h"

#include <SDL.h>
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace koravi {
namespace {

// Turns the bytes of an OGG Vorbis or WAV file into 16-bit samples in the mixer's format, in one
// of two ways. decodeSound picks a decoder from the leading bytes, decodes the whole file and
// passes the result through convert. SoundDecoder is for a single Vorbis stream already in the
// mixer's format: open checks it and allocates the full length as silence, then decodeRest fills
// that in place and publishes its progress through the atomic `decoded`. Both read Vorbis through
// the memory callbacks, so the source bytes must outlive the open OggVorbis_File.
constexpr size_t kMaxSourceBytes = size_t(128) << 20; ///< decoded samples before conversion

// Returns false so that a caller can report and leave in one statement; a null `error` drops the
// message.
bool fail(std::string* error, std::string message)
{
    if (error)
        *error = std::move(message);
    return false;
}

/// Converts interleaved samples of any SDL format, channel count and rate to 16-bit mono
/// at 44.1 kHz (channels mixed down), appending them to `out`.
bool convert(const uint8_t* data, size_t bytes, SDL_AudioFormat format, int channels, int rate,
             std::vector<int16_t>& out, std::string* error)
{
    SDL_AudioCVT cvt;
    // The clamp keeps a large count from wrapping in Uint8: 257 would become 1 and pass as mono,
    // while 255 is refused by SDL. Zero is refused too, so the frame size below is never zero.
    int built = SDL_BuildAudioCVT(&cvt, format, Uint8(std::clamp(channels, 0, 255)), rate, AUDIO_S16SYS,
                                  SoundData::kChannels, SoundData::kRate);
    if (built < 0)
        return fail(error, std::string("cannot convert the sound: ") + SDL_GetError());
    // For 16-bit stereo a frame is 4 bytes, so 10 bytes of input are cut to 8.
    size_t frame = size_t(SDL_AUDIO_BITSIZE(format) / 8) * size_t(channels);
    bytes -= bytes % frame; // a torn last frame is dropped rather than read past
    // Zero means the input already has the wanted format, channels and rate, so the samples are
    // copied as they are.
    if (built == 0) {
        size_t n = bytes / sizeof(int16_t);
        size_t at = out.size();
        out.resize(at + n);
        std::memcpy(out.data() + at, data, n * sizeof(int16_t));
        return true;
    }
    if (bytes == 0)
        return true;
    // SDL holds lengths in int, so the buffer size is checked by division, which cannot overflow
    // as the product could.
    if (cvt.len_mult <= 0 || bytes > size_t(INT_MAX) / size_t(cvt.len_mult))
        return fail(error, "the sound is too long");
    // SDL converts in place and may need up to len_mult times the input while it works, hence the
    // larger buffer with the input at its start.
    std::vector<uint8_t> work(bytes * size_t(cvt.len_mult));
    std::memcpy(work.data(), data, bytes);
    cvt.buf = work.data();
    cvt.len = int(bytes);
    if (SDL_ConvertAudio(&cvt) != 0)
        return fail(error, std::string("cannot convert the sound: ") + SDL_GetError());
    // len_cvt is the length in bytes after conversion, which is usually not the size of the work
    // buffer.
    size_t n = size_t(cvt.len_cvt) / sizeof(int16_t);
    size_t at = out.size();
    out.resize(at + n);
    std::memcpy(out.data() + at, work.data(), n * sizeof(int16_t));
    return true;
}

// The read position over bytes owned elsewhere. The callbacks keep `at` between 0 and the size,
// which lets memoryRead subtract without wrapping.
struct Memory {
    std::span<const uint8_t> bytes;
    size_t at = 0;
};

// Follows fread: returns whole items, not bytes, and fewer or none at the end. With 10 bytes left
// and a size of 4 it copies 2 items and leaves 2 bytes unread.
size_t memoryRead(void* to, size_t size, size_t count, void* source)
{
    auto* m = static_cast<Memory*>(source);
    if (size == 0)
        return 0;
    size_t n = std::min(count, (m->bytes.size() - m->at) / size);
    std::memcpy(to, m->bytes.data() + m->at, n * size);
    m->at += n * size;
    return n;
}

// Follows fseek. A target outside the data returns -1 and leaves the position alone; the exact end
// is allowed, since libvorbisfile seeks there to learn the length.
int memorySeek(void* source, ogg_int64_t offset, int whence)
{
    auto* m = static_cast<Memory*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(m->at) : ogg_int64_t(m->bytes.size());
    ogg_int64_t to = base + offset;
    if (to < 0 || to > ogg_int64_t(m->bytes.size()))
        return -1;
    m->at = size_t(to);
    return 0;
}

long memoryTell(void* source) { return long(static_cast<Memory*>(source)->at); }

/// Whether every page of an Ogg stream is whole, unaltered (its checksum) and in its
/// stream's order: what would otherwise show only as a hole part way through decoding.
bool pagesWhole(std::span<const uint8_t> bytes)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // Declared right after the init so that each early return below also frees the buffer libogg
    // allocates.
    struct Clear {
        ogg_sync_state* s;
        ~Clear() { ogg_sync_clear(s); }
    } clear{&sync};
    if (bytes.size() > size_t(LONG_MAX))
        return false;
    char* buffer = ogg_sync_buffer(&sync, long(bytes.size()));
    if (!buffer)
        return false;
    std::memcpy(buffer, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, long(bytes.size()));
    std::map<int, long> next; // each stream's next page number
    ogg_page page;
    for (int got; (got = ogg_sync_pageout(&sync, &page)) != 0;) {
        if (got < 0)
            return false; // bytes skipped: a page torn or altered
        // emplace leaves an existing entry alone, so a stream's first page sets its own starting
        // number and later ones must follow on. Pages 0, 1, 3 fail at the third, where 2 is
        // expected.
        auto [it, first] = next.emplace(ogg_page_serialno(&page), ogg_page_pageno(&page));
        if (it->second != ogg_page_pageno(&page))
            return false;
        it->second = ogg_page_pageno(&page) + 1;
    }
    return sync.fill == sync.returned; // nothing left over: the last page is whole
}

bool decodeVorbis(std::span<const uint8_t> bytes, double maxSeconds, std::vector<int16_t>& out, std::string* error)
{
    Memory memory{bytes};
    OggVorbis_File file;
    // The close callback is null because the bytes belong to the caller and there is nothing to
    // close.
    ov_callbacks callbacks{memoryRead, memorySeek, nullptr, memoryTell};
    if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0)
        return fail(error, "not a readable OGG Vorbis stream");
    // Made only after a successful open; from here each return clears the decoder, and does so
    // before `memory` goes away.
    struct Closer {
        OggVorbis_File* f;
        ~Closer() { ov_clear(f); }
    } closer{&file};

    const vorbis_info* info = ov_info(&file, -1);
    if (!info || info->channels < 1 || info->channels > 8 || info->rate < 1000 || info->rate > 384000)
        return fail(error, "the OGG Vorbis stream has an unusable channel count or rate");
    const int channels = info->channels;
    const long rate = info->rate;
    // Bounded by length and by memory both: a high rate with many channels fills memory
    // long before the length limit.
    const double limit = std::min(maxSeconds * double(rate) * channels, double(kMaxSourceBytes / 2));

    std::vector<int16_t> pcm;
    std::vector<char> chunk(16384);
    // No section has this number, so the first read always goes through the format check.
    int current = -1;
    for (;;) {
        int section = 0;
        // Asks for little-endian, 2-byte, signed samples. The result is a count of bytes, often
        // less than the chunk holds; 0 is the end and a negative value an error or a gap in the
        // data.
        long got = ov_read(&file, chunk.data(), int(chunk.size()), 0, 2, 1, &section);
        if (got == 0)
            break;
        if (got < 0)
            return fail(error, "the OGG Vorbis stream is damaged");
        if (section != current) {
            // A chained stream may change its format between links; the mixer takes one.
            const vorbis_info* link = ov_info(&file, section);
            if (!link || link->channels != channels || link->rate != rate)
                return fail(error, "the OGG Vorbis stream changes its channels or rate midway");
            current = section;
        }
        size_t at = pcm.size();
        // Checked before the resize, so `pcm` never grows past the limit.
        if (double(at + size_t(got) / 2) > limit)
            return fail(error, "the sound is longer than " + std::to_string(int(maxSeconds)) + " s or too large");
        pcm.resize(at + size_t(got) / 2);
        std::memcpy(pcm.data() + at, chunk.data(), size_t(got) / 2 * 2);
    }
    // ov_read gives little-endian samples, as asked; SDL is told the same.
    return convert(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2, AUDIO_S16LSB, channels, int(rate),
                   out, error);
}

bool decodeWav(std::span<const uint8_t> bytes, double maxSeconds, std::vector<int16_t>& out, std::string* error)
{
    if (bytes.size() > size_t(INT_MAX))
        return fail(error, "the WAV file is too large");
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!rw)
        return fail(error, std::string("cannot read the WAV file: ") + SDL_GetError());
    SDL_AudioSpec wave;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    // The 1 hands `rw` to SDL, which closes it on failure as well, so it must not be freed here.
    if (!SDL_LoadWAV_RW(rw, 1, &wave, &buffer, &length))
        return fail(error, std::string("not a readable WAV file: ") + SDL_GetError());
    struct Freer {
        Uint8* b;
        ~Freer() { SDL_FreeWAV(b); }
    } freer{buffer};
    double frameBytes = double(SDL_AUDIO_BITSIZE(wave.format) / 8) * wave.channels;
    if (frameBytes <= 0 || wave.freq <= 0)
        return fail(error, "the WAV file has no usable format");
    // Bytes to frames to seconds: 176,400 bytes of 16-bit stereo at 44100 Hz are 44,100 frames, or
    // 1 s.
    if (double(length) / frameBytes / wave.freq > maxSeconds)
        return fail(error, "the sound is longer than " + std::to_string(int(maxSeconds)) + " s");
    return convert(buffer, length, wave.format, wave.channels, wave.freq, out, error);
}

} // namespace

// Goes by content alone. In a RIFF file the "WAVE" mark sits at offset 8, after the 4-byte size,
// hence the 12-byte minimum. On failure the partly filled sound is dropped and null returned.
std::shared_ptr<SoundData> decodeSound(std::span<const uint8_t> bytes, std::string* error, double maxSeconds)
{
    auto sound = std::make_shared<SoundData>();
    bool ok = false;
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0)
        ok = decodeVorbis(bytes, maxSeconds, sound->samples, error);
    else if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
             std::memcmp(bytes.data() + 8, "WAVE", 4) == 0)
        ok = decodeWav(bytes, maxSeconds, sound->samples, error);
    else
        ok = fail(error, "neither an OGG Vorbis nor a WAV file");
    if (!ok)
        return nullptr;
    return sound;
}

// Holds pointers into itself: `memory` views `bytes`, and `file` keeps the address of `memory`. It
// therefore lives on the heap and must not be moved or copied once opened.
struct SoundDecoder::State {
    std::string bytes;
    Memory memory;
    OggVorbis_File file{};
    bool open = false;
    size_t at = 0; ///< samples decoded
};

// Null with an empty `error` means the stream is not suited to decoding in steps; null with a
// message means it was refused. Either way `bytes` holds the data again, and it is taken only on
// success.
std::unique_ptr<SoundDecoder> SoundDecoder::open(std::string& bytes, double maxSeconds, std::string& error)
{
    error.clear();
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "OggS", 4) != 0)
        return nullptr;
    std::unique_ptr<SoundDecoder> decoder(new SoundDecoder);
    decoder->state_ = std::make_unique<State>();
    State& s = *decoder->state_;
    s.bytes = std::move(bytes);
    // The view is taken after the move, since a short string's characters change address when it
    // is moved.
    s.memory = Memory{std::span(reinterpret_cast<const uint8_t*>(s.bytes.data()), s.bytes.size())};
    auto giveBack = [&] { // the caller may still decode them whole
        bytes = std::move(s.bytes);
        return nullptr;
    };
    if (!pagesWhole(s.memory.bytes)) {
        error = "the OGG Vorbis stream is damaged";
        return giveBack();
    }
    ov_callbacks callbacks{memoryRead, memorySeek, nullptr, memoryTell};
    if (ov_open_callbacks(&s.memory, &s.file, nullptr, 0, callbacks) != 0) {
        error = "not a readable OGG Vorbis stream";
        return giveBack();
    }
    // Set only now because the destructor must clear `file` only if it was opened; the returns
    // below rely on that.
    s.open = true;
    const vorbis_info* info = ov_info(&s.file, -1);
    ogg_int64_t total = ov_pcm_total(&s.file, -1);
    // decodeRest writes straight into the samples with no conversion and ignores section changes,
    // so the format must match exactly and there must be a single link.
    if (!info || info->channels != SoundData::kChannels || info->rate != SoundData::kRate || ov_streams(&s.file) != 1 ||
        total < 0)
        return giveBack(); // converted as it needs, by decodeSound
    if (double(total) > std::min(maxSeconds * SoundData::kRate, double(kMaxSourceBytes / 2))) {
        error = "the sound is longer than " + std::to_string(int(maxSeconds)) + " s or too large";
        return giveBack();
    }
    decoder->sound_ = std::make_shared<SoundData>();
    // The full length is allocated here and never resized by decodeRest, so the samples stay at
    // one address while they are being filled. What is not yet decoded reads as silence.
    decoder->sound_->samples.assign(size_t(total), 0);
    decoder->sound_->decoded.store(0, std::memory_order_relaxed);
    return decoder;
}

SoundDecoder::~SoundDecoder()
{
    if (state_ && state_->open)
        ov_clear(&state_->file);
}

// Returns false only for damage. A stop returns true and leaves `decoded` at the true count, and a
// later call would go on from `s.at`.
bool SoundDecoder::decodeRest(const std::function<bool()>& stop, std::string& error)
{
    State& s = *state_;
    std::vector<int16_t>& samples = sound_->samples;
    constexpr int kBigEndian = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0; // the mixer's own order
    while (s.at < samples.size()) {
        if (stop())
            return true; // nobody is left to hear it
        int section = 0;
        // Limits the work between two calls of `stop`, and keeps ov_read inside the vector: with
        // 1,808 samples left it is offered 3,616 bytes.
        size_t room = std::min<size_t>(samples.size() - s.at, 4096);
        long got = ov_read(&s.file, reinterpret_cast<char*>(samples.data() + s.at), int(room * 2), kBigEndian, 2, 1,
                           &section);
        if (got == 0)
            break;
        if (got < 0) {
            error = "the OGG Vorbis stream is damaged part way; the rest of it is silent";
            // SIZE_MAX marks the whole sound as ready, so a reader does not wait for samples that
            // will never come; those remain zero.
            sound_->decoded.store(SIZE_MAX, std::memory_order_release);
            return false;
        }
        s.at += size_t(got) / 2;
        // Stored after the samples are written and with release order, so a thread that loads this
        // count with acquire also sees the samples below it.
        sound_->decoded.store(s.at, std::memory_order_release);
    }
    // Also reached when the stream ends before its stated total; the remainder stays silent.
    sound_->decoded.store(SIZE_MAX, std::memory_order_release);
    return true;
}

void prepareSoundDecoding()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SDL_AudioCVT cvt;
        // The converter itself is thrown away; only what SDL sets up inside while building it
        // remains. Format, channel count and rate all differ here, so each kind of conversion is
        // involved, and call_once makes simultaneous callers wait for the first.
        SDL_BuildAudioCVT(&cvt, AUDIO_F32SYS, 1, 22050, AUDIO_S16SYS, 2, 44100);
    });
}

} // namespace koravi
