// SPDX-License-Identifier: GPL-3.0-or-later
// Small scenes built in code for the tests: boxes and discs as artwork, and a way to
// author symbols with children on frame ranges.
#pragma once

#include "platform/graphic.h"
#include "platform/internal/host.h"
#include "platform/runtime.h"
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace koravi::test {

/// Whether two 0xRRGGBB colours differ by at most `tolerance` in each channel.
inline ::testing::AssertionResult colourNear(uint32_t actual, uint32_t expected, int tolerance = 3)
{
    for (int shift : {16, 8, 0}) {
        int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "#%06X, expected #%06X", unsigned(actual), unsigned(expected));
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

/// A compiled message catalogue as msgfmt lays it out (little-endian, no hash table), of
/// (original, translation) pairs: an original with a context is "context\x04text".
inline std::string moFile(std::vector<std::pair<std::string, std::string>> messages)
{
    std::sort(messages.begin(), messages.end());
    auto word = [](std::string& out, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    const uint32_t n = uint32_t(messages.size()), originals = 28, translations = originals + 8 * n;
    uint32_t at = translations + 8 * n;
    std::string head, strings;
    word(head, 0x950412de);
    for (uint32_t v : {0u, n, originals, translations, 0u, at})
        word(head, v);
    std::string tables[2];
    for (int t = 0; t < 2; ++t)
        for (const auto& m : messages) {
            const std::string& s = t == 0 ? m.first : m.second;
            word(tables[t], uint32_t(s.size()));
            word(tables[t], at + uint32_t(strings.size()));
            strings += s;
            strings.push_back('\0');
        }
    return head + tables[0] + tables[1] + strings;
}

/// Artwork covering a rectangle, or the disc inscribed in it.
class TestShape : public Graphic {
public:
    TestShape(Rect area, bool disc = false) : area_(area), disc_(disc) {}
    Rect bounds() const override { return area_; }
    bool hits(Point p) const override
    {
        if (!disc_)
            return area_.contains(p);
        Point c = area_.centre();
        double rx = area_.w / 2, ry = area_.h / 2;
        double dx = (p.x - c.x) / rx, dy = (p.y - c.y) / ry;
        return dx * dx + dy * dy <= 1;
    }
    void draw(cairo_t*, double) const override {}

private:
    Rect area_;
    bool disc_;
};

/// A fresh, empty folder of this test's own: tests run in parallel processes, so
/// a fixed path under /tmp would be emptied by one test while another writes in it.
inline std::filesystem::path scratchDir(const std::string& name)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "";
    for (char& c : test)
        if (c == '/')
            c = '_';
    auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()) + "-" + test);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::shared_ptr<Graphic> box(double x, double y, double w, double h)
{
    return std::make_shared<TestShape>(Rect{x, y, w, h});
}
inline std::shared_ptr<Graphic> disc(double x, double y, double w, double h)
{
    return std::make_shared<TestShape>(Rect{x, y, w, h}, true);
}

/// A press and a release at the centre of a clip's box, as a mouse click.
inline void click(Runtime& runtime, const Clip& clip)
{
    Point p = clip.bounds().centre();
    host(runtime).handleInput({InputEvent::Kind::PointerDown, p, 0});
    host(runtime).handleInput({InputEvent::Kind::PointerUp, p, 0});
}

/// Starts a silent sound of `seconds` that belongs to `owner`, to see who stops it.
inline void playSound(Runtime& runtime, const Clip& owner, double seconds = 60, const char* name = "voice")
{
    auto data = std::make_shared<SoundData>();
    data->samples.assign(size_t(SoundData::kRate * SoundData::kChannels * seconds), 0);
    runtime.service<Sound>().play(data, owner.id(), name);
}

/// Authoring helper: symbols in one library.
struct Authoring {
    std::shared_ptr<Library> library = std::make_shared<Library>();

    Symbol& symbol(const std::string& name, int frames = 1, std::shared_ptr<Graphic> art = nullptr)
    {
        Symbol s;
        s.name = name;
        s.timeline.frameCount = frames;
        s.graphic = std::move(art);
        return library->add(std::move(s));
    }

    static ChildSpan& place(Symbol& parent, const std::string& name, const std::string& symbol, int first, int last,
                            double x = 0, double y = 0, int depth = -1)
    {
        ChildSpan span;
        span.name = name;
        span.symbol = symbol;
        span.first = first;
        span.last = last;
        span.depth = depth >= 0 ? depth : int(parent.timeline.children.size());
        Keyframe k;
        k.frame = first;
        k.placement.x = x;
        k.placement.y = y;
        span.keys.push_back(k);
        parent.timeline.children.push_back(span);
        return parent.timeline.children.back();
    }
};

} // namespace koravi::test
