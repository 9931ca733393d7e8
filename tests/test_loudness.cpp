// SPDX-License-Identifier: GPL-3.0-or-later
// Every shipped sound at the lesson's one loudness: integrated loudness after EBU R128
// (K-weighting, 400 ms blocks, absolute and relative gates), measured here on the decoded
// OGG files. Voices lie within 1.5 LU of their median, effects within 3 LU of it, music
// 7 to 13 LU below it; every sound is mono 44.1 kHz with peaks at most -1 dBFS, and every
// voice ends in silence.
#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
    double operator()(double x)
    {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

/// The two stages of the K-weighting filter, designed for `rate`: a high shelf of about +4 dB
/// above 1.5 kHz, then a high pass at about 38 Hz.
std::vector<Biquad> kWeighting(double rate)
{
    double k = std::tan(std::numbers::pi * 1681.974450955533 / rate);
    double q = 0.7071752369554196;
    double vh = std::pow(10.0, 3.999843853973347 / 20), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1 + k / q + k * k;
    Biquad shelf{(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    k = std::tan(std::numbers::pi * 38.13547087602444 / rate);
    q = 0.5003270373238773;
    a0 = 1 + k / q + k * k;
    Biquad highPass{1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    return {shelf, highPass};
}

double lufs(double meanSquare) { return -0.691 + 10 * std::log10(meanSquare); }

/// Integrated loudness of mono samples in LUFS; -inf for silence. A sound shorter than one
/// block is measured as one block over its whole length.
double integratedLoudness(const std::vector<float>& samples, double rate)
{
    std::vector<double> weighted(samples.begin(), samples.end());
    for (Biquad f : kWeighting(rate))
        for (double& s : weighted)
            s = f(s);
    size_t block = size_t(0.4 * rate), hop = size_t(0.1 * rate);
    std::vector<double> blocks;
    auto power = [&](size_t from, size_t n) {
        double sum = 0;
        for (size_t i = from; i < from + n; ++i)
            sum += weighted[i] * weighted[i];
        return sum / double(n);
    };
    if (weighted.size() < block)
        blocks.push_back(weighted.empty() ? 0 : power(0, weighted.size()));
    for (size_t at = 0; at + block <= weighted.size(); at += hop)
        blocks.push_back(power(at, block));
    auto gatedMean = [&](double gate) {
        double sum = 0;
        int n = 0;
        for (double z : blocks)
            if (z > 0 && lufs(z) > gate)
                sum += z, ++n;
        return n ? sum / n : 0.0;
    };
    double ungated = gatedMean(-70);
    if (ungated <= 0)
        return -INFINITY;
    double mean = gatedMean(lufs(ungated) - 10);
    return lufs(mean);
}

struct Decoded {
    bool ok = false;
    int channels = 0;
    long rate = 0;
    std::vector<float> samples; ///< the first channel
};

Decoded decode(const fs::path& path)
{
    Decoded d;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return d;
    const vorbis_info* info = ov_info(&file, -1);
    d.channels = info->channels;
    d.rate = info->rate;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        long n = ov_read_float(&file, &pcm, 4096, &section);
        if (n < 0) {
            ov_clear(&file);
            return d;
        }
        if (n == 0)
            break;
        d.samples.insert(d.samples.end(), pcm[0], pcm[0] + n);
    }
    ov_clear(&file);
    d.ok = true;
    return d;
}

double dbfs(double amplitude) { return 20 * std::log10(amplitude); }

TEST(Loudness, TheMeterReadsKnownLevels)
{
    constexpr double kRate = 44100;
    auto sine = [&](double hz, double rmsDb, double seconds) {
        std::vector<float> s(size_t(seconds * kRate));
        double amplitude = std::sqrt(2.0) * std::pow(10.0, rmsDb / 20);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = float(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / kRate));
        return s;
    };
    auto then = [](std::vector<float> a, const std::vector<float>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        std::vector<float> samples;
        double expected;
    };
    // Near 1 kHz the weighting and the -0.691 offset cancel: loudness is the RMS level. The
    // other levels agree with ffmpeg's ebur128 meter on the same signals.
    for (const Case& c : {
             Case{"a 997 Hz tone at -20 dB RMS", sine(997, -20, 3), -20},
             Case{"the same tone 10 dB lower", sine(997, -30, 3), -30},
             Case{"silence around it is gated out, but for the blocks at its edges", then(then(std::vector<float>(44100 * 2), sine(997, -20, 2)),
                                                         std::vector<float>(44100 * 3)), -20.6},
             Case{"a quiet tail is gated out", then(sine(997, -20, 2), sine(997, -45, 2)), -20.3},
             Case{"shorter than one block", sine(997, -20, 0.25), -20},
             Case{"the weighting lifts the highs", sine(6000, -20, 3), -16.7},
             Case{"and drops the deep lows", sine(25, -20, 3), -31.1},
         }) {
        EXPECT_NEAR(integratedLoudness(c.samples, kRate), c.expected, 0.15) << c.what;
    }
    EXPECT_EQ(integratedLoudness(std::vector<float>(44100), kRate), -INFINITY);
}

TEST(Loudness, EveryShippedSoundIsAtTheLessonsLoudness)
{
    struct Measured {
        fs::path path;
        std::string kind;
        double loudness;
    };
    std::vector<Measured> all;
    std::vector<double> voices;
    for (auto& e : fs::recursive_directory_iterator(KORAVI_CONTENT_DIR)) {
        if (e.path().extension() != ".ogg")
            continue;
        fs::path name = fs::relative(e.path(), KORAVI_CONTENT_DIR);
        std::string folder = e.path().parent_path().filename();
        std::string kind = folder == "sounds" ? "effect" : folder == "music" ? "music" : "voice";
        Decoded d = decode(e.path());
        ASSERT_TRUE(d.ok) << name << " does not decode";
        EXPECT_EQ(d.channels, 1) << name;
        EXPECT_EQ(d.rate, 44100) << name;
        float peak = 0;
        for (float s : d.samples)
            peak = std::max(peak, std::abs(s));
        EXPECT_LE(dbfs(peak), -0.9) << name << " peaks too high";
        if (kind == "voice") {
            // A line that stops at its last sound is cut short when the next one starts.
            size_t tail = std::min(d.samples.size(), size_t(0.1 * double(d.rate)));
            double sum = 0;
            for (size_t i = d.samples.size() - tail; i < d.samples.size(); ++i)
                sum += double(d.samples[i]) * d.samples[i];
            EXPECT_LT(10 * std::log10(sum / double(tail) + 1e-20), -50) << name << " does not end in silence";
        }
        double loudness = integratedLoudness(d.samples, double(d.rate));
        all.push_back({name, kind, loudness});
        if (kind == "voice")
            voices.push_back(loudness);
    }
    ASSERT_GE(voices.size(), 3u) << "the lesson's voices are missing";
    std::sort(voices.begin(), voices.end());
    double median = voices.size() % 2 ? voices[voices.size() / 2]
                                      : (voices[voices.size() / 2 - 1] + voices[voices.size() / 2]) / 2;
    for (const Measured& m : all) {
        double off = m.loudness - median;
        if (m.kind == "voice")
            EXPECT_LE(std::abs(off), 1.5) << m.path << ": " << m.loudness << " LUFS, voices' median " << median;
        else if (m.kind == "effect")
            EXPECT_LE(std::abs(off), 3) << m.path << ": " << m.loudness << " LUFS, voices' median " << median;
        else
            EXPECT_TRUE(off >= -13 && off <= -7)
                << m.path << ": music " << off << " LU from the voices, not about 10 below";
    }
}

} // namespace
