// SPDX-License-Identifier: GPL-3.0-or-later
// The content as it ships, whatever screens it holds: every text fits its box and reads on
// what lies behind it, every numeral stays inside its shape, the station arrows read on
// their buttons, no control a child can reach lies on another or on the writing board, and
// every info panel opens wholly on the stage above the shell's band, its words clear of its
// close button. CTest runs these once more for each shipped language (KORAVI_TEST_LANG).
#include "lesson_scenarios.h"
#include "platform/internal/host.h"

#include "platform/internal/graphics.h"
#include "platform/internal/module_format.h"
#include "platform/internal/module_texts.h"
#include "platform/internal/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace koravi {
namespace {

namespace fs = std::filesystem;
using test::operator+;
using Json = nlohmann::json;

constexpr double kStageWidth = 1920;
constexpr double kBandTop = 880;
constexpr double kControlGap = 24;
// Boxes are measured in floating point after scales: a hair's rounding is no fault.
constexpr double kSlack = 0.5;

/// Every module file the build ships: the program's document, the shell's modules and the
/// modules looked up by their bare name.
std::vector<fs::path> shippedModules()
{
    std::vector<fs::path> files;
    fs::path root = KORAVI_APP_ROOT;
    for (const fs::path& dir : {root, root / "modules"})
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == kModuleExtension)
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

double setWidth(const std::string& text, TextStyle style)
{
    style.width = 0;
    style.align = Align::Left;
    return makeText(text, style)->bounds().w;
}

// A box too narrow for one of its words breaks that word across lines ("1" over "0"): a
// text may wrap between words only.
TEST(Content, EveryWordFitsItsTextBox)
{
    std::vector<fs::path> files = shippedModules();
    ASSERT_GE(files.size(), 3u);
    for (const fs::path& file : files) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(readFileBytes(file, 64u << 20, bytes, &error)) << error;
        auto module = readModule(bytes, file.stem().string(), &error);
        ASSERT_TRUE(module) << file << ": " << error;
        if (auto catalogue = test::testCatalogue())
            translateTexts(*module, *catalogue, {});
        for (const TextArt& art : module->texts) {
            if (art.style.width <= 0)
                continue;
            std::istringstream words(art.text);
            for (std::string word; words >> word;)
                EXPECT_LE(setWidth(word, art.style), art.style.width + kSlack)
                    << file.filename().string() << ": symbol '" << art.symbol->name << "': '" << word << "' of '"
                    << art.text << "'";
        }
    }
}

// A shape's own `opacity` makes the renderer draw it offscreen first, which is slow on every
// frame it shows; fill-opacity and stroke-opacity look the same and cost nothing.
TEST(Content, ArtworkFadesWithFillAndStrokeOpacityOnly)
{
    const std::regex wholeOpacity(R"((^|[\s"'])opacity\s*=|[;"'\s]opacity\s*:)");
    int svgs = 0;
    for (const auto& entry : fs::recursive_directory_iterator(KORAVI_CONTENT_DIR)) {
        if (entry.path().extension() != ".svg")
            continue;
        ++svgs;
        std::ifstream in(entry.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            EXPECT_FALSE(std::regex_search(line, wholeOpacity)) << entry.path().string() << ":" << n << ": " << line;
    }
    EXPECT_GT(svgs, 10);
}

std::unique_ptr<ModuleContent> readShipped(const fs::path& file)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readFileBytes(file, 64u << 20, bytes, &error))
        return nullptr;
    return readModule(bytes, file.stem().string(), &error);
}

// A hover's "out" animation ends where the control rested before the pointer came: a
// thumbnail left tilted or grown looks stuck, or as if it were still chosen.
TEST(Content, HoverAnimationsComeBackToRest)
{
    int hovers = 0;
    for (const fs::path& file : shippedModules()) {
        auto module = readShipped(file);
        ASSERT_TRUE(module) << file;
        for (const auto& [name, symbol] : module->library->symbols()) {
            const Timeline& t = symbol->timeline;
            for (const auto& [label, outFrame] : t.labels) {
                std::string end = label.size() >= 3 ? label.substr(label.size() - 3) : "";
                if (end != "out" && end != "Out")
                    continue;
                int rest = t.frameCount;
                for (const auto& [frame, action] : symbol->frameActions)
                    if (frame >= outFrame && action == kStopAction) {
                        rest = frame;
                        break;
                    }
                ++hovers;
                for (const ChildSpan& span : t.children) {
                    if (!span.covers(1) || !span.covers(rest))
                        continue;
                    Placement a = span.placementAt(1), b = span.placementAt(rest);
                    std::string at = file.filename().string() + ": " + name + "/" + span.name + " after '" + label + "'";
                    EXPECT_NEAR(a.x, b.x, 0.01) << at;
                    EXPECT_NEAR(a.y, b.y, 0.01) << at;
                    EXPECT_NEAR(a.scaleX, b.scaleX, 0.001) << at;
                    EXPECT_NEAR(a.scaleY, b.scaleY, 0.001) << at;
                    EXPECT_NEAR(a.rotation, b.rotation, 0.01) << at;
                    EXPECT_NEAR(a.alpha, b.alpha, 0.001) << at;
                }
            }
        }
    }
    EXPECT_GT(hovers, 20);
}

bool showing(const Clip& clip)
{
    for (const Clip* c = &clip; c; c = c->parent())
        if (!c->visible() || c->alpha() <= 0)
            return false;
    return true;
}

bool holds(const Clip& outer, const Clip& inner)
{
    for (const Clip* c = inner.parent(); c; c = c->parent())
        if (c == &outer)
            return true;
    return false;
}

void collect(const Clip& clip, std::vector<const Clip*>& controls)
{
    if (!showing(clip))
        return;
    bool board = clip.name() == "board" && clip.symbolName() == "board";
    if ((clip.handCursor() && clip.pointerInput()) || board)
        controls.push_back(&clip);
    for (const auto& child : clip.children())
        collect(*child, controls);
}

/// How far apart two boxes are: the larger of the gaps across and down, negative when
/// they overlap.
double gapBetween(const Rect& a, const Rect& b)
{
    double across = std::max(b.x - a.right(), a.x - b.right());
    double down = std::max(b.y - a.bottom(), a.y - b.bottom());
    return std::max(across, down);
}

bool onStage(const Rect& r) { return r.right() > 0 && r.x < kStageWidth && r.bottom() > 0 && r.y < 1080; }

std::string where(const Clip& c)
{
    Rect r = c.bounds();
    std::ostringstream s;
    s << c.path() << " [" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "]";
    return s.str();
}

// Words and marks a child must make out stand this far in contrast from their ground; a
// numeral's ground may vary no more than a faint guide line on paper does.
constexpr double kReadable = 3.0;
constexpr double kSameGround = 1.6;
// The navy that outlines the lesson's faces, marks and pictures.
constexpr uint32_t kOutline = 0x1D3557;

double luminance(uint32_t rgb)
{
    auto channel = [](uint32_t c) {
        double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((rgb >> 16) & 0xFF) + 0.7152 * channel((rgb >> 8) & 0xFF) + 0.0722 * channel(rgb & 0xFF);
}

double contrast(uint32_t a, uint32_t b)
{
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string hex(uint32_t rgb)
{
    char s[8];
    std::snprintf(s, sizeof s, "#%06X", unsigned(rgb));
    return s;
}

/// The names of the shipped texts' symbols.
const std::set<std::string>& shippedTexts()
{
    static const std::set<std::string> texts = [] {
        std::set<std::string> found;
        for (const fs::path& file : shippedModules())
            if (auto module = readShipped(file))
                for (const TextArt& art : module->texts)
                    found.insert(art.symbol->name);
        return found;
    }();
    return texts;
}

double shownAlpha(const Clip& clip)
{
    double alpha = 1;
    for (const Clip* c = &clip; c; c = c->parent())
        alpha *= c->visible() ? c->alpha() : 0;
    return alpha;
}

/// What a clip paints on the stage as it shows, pixel by pixel: its own colour and the
/// colour of what lies behind it there.
struct Ink {
    std::vector<std::pair<uint32_t, uint32_t>> pixels; ///< (on top, behind)
    /// The colour that most of `pick` gives, and its share.
    template <class Pick>
    std::pair<uint32_t, double> mostly(Pick pick) const
    {
        std::map<uint32_t, int> count;
        for (const auto& p : pixels)
            ++count[pick(p)];
        auto top = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; });
        return top == count.end() ? std::pair<uint32_t, double>{0, 0} : std::pair{top->first, double(top->second) / pixels.size()};
    }
    /// The colours that each cover at least `share` of the ink.
    std::vector<uint32_t> colours(double share) const
    {
        std::map<uint32_t, int> count;
        for (const auto& p : pixels)
            ++count[p.first];
        std::vector<uint32_t> out;
        for (const auto& [colour, n] : count)
            if (n >= share * pixels.size())
                out.push_back(colour);
        return out;
    }
};

class ContentTest : public test::LessonTest {
protected:
    Clip& shell() { return runtime.root(); }

    /// The module shown in one of the shell's slots, if one has arrived.
    Clip* shownModule()
    {
        for (const auto& child : shell().children())
            if (Clip* module = child->child("module"))
                return module;
        return nullptr;
    }

    void checkControlsApart(const std::string& screen)
    {
        std::vector<const Clip*> found;
        collect(shell(), found);
        // A control buried under something that takes the tap (a zoomed picture over the
        // thumbnails) is out of a child's reach, so its place does not matter.
        std::vector<const Clip*> controls;
        for (const Clip* c : found) {
            const Clip* hit = host(runtime).input().hitTest(c->bounds().centre());
            if (hit == c || (hit && holds(*c, *hit)) || c->name() == "board")
                controls.push_back(c);
        }
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j) {
                const Clip& a = *controls[i];
                const Clip& b = *controls[j];
                if (holds(a, b) || holds(b, a) || !onStage(a.bounds()) || !onStage(b.bounds()))
                    continue;
                EXPECT_GE(gapBetween(a.bounds(), b.bounds()), kControlGap - kSlack)
                    << screen << ": " << where(a) << " and " << where(b);
            }
    }

    void checkPanelsOpenAboveTheBand(const std::string& screen)
    {
        std::vector<Clip*> panels;
        findPanels(shell(), panels);
        for (Clip* panel : panels) {
            Clip* open = panel->child("LO_movBtn") ? panel->child("LO_movBtn") : panel->child("TG_movBtn");
            ASSERT_NE(open, nullptr) << panel->path();
            if (!showing(*open))
                continue;
            std::string path = panel->path();
            run("click " + open->path());
            run("seconds 1.1");
            Clip* text = shell().child(path.substr(1) + "/Text_mov");
            ASSERT_NE(text, nullptr) << path;
            Rect r = text->bounds();
            EXPECT_TRUE(r.x >= -kSlack && r.y >= -kSlack && r.right() <= kStageWidth + kSlack &&
                        r.bottom() <= kBandTop + kSlack)
                << screen << ": the open panel " << where(*text);
            // Its words stand clear of its close button.
            if (Clip* cross = text->child("cross_btn")) {
                std::vector<Clip*> words;
                findTexts(*text, words);
                for (Clip* w : words)
                    EXPECT_FALSE(w->bounds().intersects(cross->bounds())) << screen << ": " << where(*w) << " under " << where(*cross);
            }
            std::vector<const Clip*> controls;
            collect(shell(), controls);
            for (const Clip* c : controls) {
                if (!holds(*panel, *c) && onStage(c->bounds()) && c->parent() == &shell()) {
                    EXPECT_FALSE(r.intersects(c->bounds())) << screen << ": the open panel covers " << where(*c);
                }
            }
            run("click " + path.substr(1) + "/Text_mov/cross_btn");
            run("seconds 1.1");
        }
    }

    static void findPanels(Clip& clip, std::vector<Clip*>& panels)
    {
        if (clip.symbol() && clip.symbol()->logicClass == "InfoPanel")
            panels.push_back(&clip);
        for (const auto& child : clip.children())
            findPanels(*child, panels);
    }

    /// Draws the stage with `clip` and without it: where they differ by more than `faint`
    /// in a channel, the clip shows.
    Ink inkOf(Clip& clip, int faint = 24)
    {
        renderer.update(shell());
        Rect r = clip.bounds();
        int x0 = std::max(0, int(std::floor(r.x))), y0 = std::max(0, int(std::floor(r.y)));
        int x1 = std::min(renderer.width(), int(std::ceil(r.right()))), y1 = std::min(renderer.height(), int(std::ceil(r.bottom())));
        std::vector<uint32_t> shown;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                shown.push_back(renderer.pixel(x, y));
        clip.setVisible(false);
        renderer.update(shell());
        Ink ink;
        size_t i = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++i) {
                uint32_t a = shown[i], b = renderer.pixel(x, y);
                int most = 0;
                for (int shift : {0, 8, 16})
                    most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
                if (most > faint)
                    ink.pixels.emplace_back(a, b);
            }
        clip.setVisible(true);
        return ink;
    }

    void findTexts(Clip& clip, std::vector<Clip*>& texts)
    {
        if (shownAlpha(clip) < 0.99)
            return;
        if (shippedTexts().count(clip.symbolName()) && onStage(clip.bounds()))
            texts.push_back(&clip);
        for (const auto& child : clip.children())
            findTexts(*child, texts);
    }

    // Every text reads against what is behind it and stands inside its shape: all it inks
    // lies on one ground, the card, pill, belly or page it is written on, so a longer
    // translation that runs off its card, or a line of the scenery through a word, fails.
    void checkTexts(const std::string& screen)
    {
        std::vector<Clip*> texts;
        findTexts(shell(), texts);
        for (Clip* text : texts) {
            Ink ink = inkOf(*text);
            if (ink.pixels.size() < 20)
                continue;
            auto [ground, share] = ink.mostly([](auto& p) { return p.second; });
            double best = 0;
            for (uint32_t colour : ink.colours(0.05))
                best = std::max(best, contrast(colour, ground));
            EXPECT_GE(best, kReadable) << screen << ": '" << text->symbolName() << "' on " << hex(ground) << " at " << where(*text);
            size_t off = 0;
            uint32_t offAt = ground;
            for (const auto& [on, behind] : ink.pixels)
                if (contrast(behind, ground) >= kSameGround) {
                    ++off;
                    offAt = behind;
                }
            EXPECT_EQ(off, 0u) << screen << ": the text '" << text->symbolName() << "' at " << where(*text)
                               << " leaves its " << hex(ground) << " shape over " << hex(offAt);
        }
    }

    // A station's arrow buttons, in the number's colour, show their arrow plainly on that
    // colour: the colour that covers most of a button after its face's stands out from the
    // face. The navy that rings face and arrow is the arrow only where there is no other.
    void checkMarks(const std::string& screen)
    {
        static const std::regex button("^(next|prev)_button$");
        std::vector<const Clip*> controls;
        collect(shell(), controls);
        for (const Clip* control : controls) {
            if (!std::regex_match(control->symbolName(), button) || shownAlpha(*control) < 0.99 || !onStage(control->bounds()))
                continue;
            Ink ink = inkOf(const_cast<Clip&>(*control), 0);
            if (ink.pixels.size() < 400)
                continue;
            auto [face, share] = ink.mostly([](auto& p) { return p.first; });
            std::optional<uint32_t> mark;
            size_t most = 0;
            std::map<uint32_t, size_t> count;
            for (const auto& p : ink.pixels)
                ++count[p.first];
            for (const auto& [colour, n] : count)
                if (colour != face && n >= 0.05 * ink.pixels.size() && (colour != kOutline || !mark) && n > most) {
                    most = colour == kOutline ? 0 : n;
                    mark = colour;
                }
            ASSERT_TRUE(mark) << screen << ": " << where(*control) << " shows no mark";
            EXPECT_GE(contrast(*mark, face), kReadable)
                << screen << ": " << hex(*mark) << " on " << hex(face) << " of " << where(*control);
        }
    }

    void checkScreen(const std::string& screen)
    {
        run("load-wait");
        run("seconds 4");
        checkControlsApart(screen);
        checkTexts(screen);
        checkMarks(screen);
        checkPanelsOpenAboveTheBand(screen);
    }

    Renderer renderer;
};

// Every position of the shell, and every labelled frame (each station) of the module it
// shows, once its lead-ins have played and its exercises have armed.
TEST_F(ContentTest, ScreensReadAndTheirControlsStandApart)
{
    std::map<int, std::string> positions;
    for (const auto& [label, frame] : shell().symbol()->timeline.labels)
        positions[frame] = label;
    ASSERT_GE(positions.size(), 30u);
    for (const auto& [frame, position] : positions) {
        shell().stopAt(position);
        checkScreen(position);
        Clip* module = shownModule();
        if (!module)
            continue;
        std::map<int, std::string> frames;
        for (const auto& [label, at] : module->symbol()->timeline.labels)
            frames[at] = label;
        if (frames.size() < 2)
            continue;
        std::string path = module->path();
        for (const auto& [at, label] : frames) {
            Clip* m = shell().child(path.substr(1));
            ASSERT_NE(m, nullptr) << path;
            m->stopAt(label);
            checkScreen(position + " " + label);
        }
    }
}


// What a child hears and may tap, as the content authors it.
class FeedbackTest : public ContentTest {
protected:
    std::vector<std::string> playing()
    {
        std::vector<std::string> names;
        Json answer = ask("sounds");
        for (const auto& s : answer["playing"])
            names.push_back(s["sound"]);
        return names;
    }
    void walk(const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines)
            run(line);
    }
};

TEST_F(FeedbackTest, MarkingABallPops)
{
    const std::string row = "my_lodar_10/module/m2copy_40";
    walk(test::toSlide(10) + test::repeat("click my_lodar_10/module/nxt_btn", 3) + std::vector<std::string>{"seconds 4"});
    ASSERT_TRUE(playing().empty());
    walk({"click " + row + "/ball2"});
    EXPECT_EQ(playing(), std::vector<std::string>{"pop"});
    walk({"seconds 1", "click " + row + "/ball2"});
    EXPECT_TRUE(playing().empty()) << "a marked ball is not marked again";
}

TEST_F(FeedbackTest, AFinishedBallRowSaysItsCountWithACheer)
{
    const std::string row = "my_lodar_10/module/m2copy_40";
    walk(test::toSlide(10) + test::repeat("click my_lodar_10/module/nxt_btn", 3) +
         std::vector<std::string>{"seconds 4", "click " + row + "/ball3", "click " + row + "/ball7",
                                  "click " + row + "/ball1", "seconds 1"});
    ASSERT_TRUE(playing().empty());
    walk({"click " + row + "/ball10"});
    EXPECT_EQ(playing(), (std::vector<std::string>{"pop", "chime", "balls_counted"}));
    walk({"seconds 2", "click " + row + "/ball2"});
    EXPECT_TRUE(playing().empty()) << "the finished row is locked";
}

// Every board a child can finish answers with a celebration it sees and a line it hears.
TEST_F(FeedbackTest, AFinishedBoardCelebrates)
{
    using Lines = std::vector<std::string>;
    auto lines = [](const std::string& board, std::vector<std::array<const char*, 3>> pairs) {
        Lines gestures;
        for (auto [picture, text, numeral] : pairs)
            for (auto [from, to] : {std::pair{picture, text}, {text, numeral}})
                gestures = gestures + Lines{"press " + board + from, "move 960,300", "move " + board + to,
                                  "release " + board + to};
        return gestures;
    };
    auto drags = [](const std::string& board, int first, int last, const std::string& zone) {
        Lines moves;
        for (int n = first; n <= last; ++n)
            moves = moves + Lines{"press " + board + "/drag" + std::to_string(n), "move " + board + "/" + zone,
                              "release " + board + "/" + zone, "seconds 0.1"};
        return moves;
    };
    const std::string b13 = "my_lodar_13/module/board/", b27 = "my_lodar_27/module/board/";
    const std::string b14 = "my_lodar_14/module/ain_mov_1", b28 = "my_lodar_28/module";
    struct Board {
        int slide;
        Lines solve;
        std::string celebration; ///< plays once the board is solved
        std::string voice;       ///< is heard within `seconds` of that
        double seconds;
    };
    const Board boards[] = {
        {13,
         lines(b13, {{"goat", "text_2", "two"}, {"hen", "text_3", "three"}, {"cow", "text_1", "one"},
                     {"duck", "text_5", "five"}, {"mhen", "text_4", "four"}}),
         b13 + "all_found", "all_found", 2.5},
        {14, drags(b14, 1, 3, "drop_1") + drags(b14, 4, 5, "drop_2"), b14 + "/line_mov1", "success_voice", 0.2},
        {27,
         lines(b27, {{"goat", "text_7", "seven"}, {"hen", "text_6", "six"}, {"cow", "text_10", "ten"},
                     {"duck", "text_8", "eight"}, {"mhen", "text_9", "nine"}}),
         b27 + "all_found", "all_found", 2.5},
        {28, drags(b28, 1, 6, "drop_1") + drags(b28, 7, 10, "drop_2"), b28 + "/linemov2/closing", "closing_voice", 4.2},
    };
    int slide = 0;
    for (const Board& b : boards) {
        SCOPED_TRACE(b.slide);
        walk((slide ? test::repeat("click nxt_Btn", b.slide - slide) + Lines{"load-wait"} : test::toSlide(b.slide)) +
             Lines{"seconds 1"});
        slide = b.slide;
        walk(b.solve);
        Json shown = ask("show " + b.celebration);
        ASSERT_EQ(shown["exists"], true);
        EXPECT_TRUE(shown["playing"].get<bool>() || shown["frame"].get<int>() > 1);
        bool heard = false;
        for (double t = 0; t <= b.seconds && !heard; t += 0.1) {
            std::vector<std::string> now = playing();
            heard = std::find(now.begin(), now.end(), b.voice) != now.end();
            walk({"seconds 0.1"});
        }
        EXPECT_TRUE(heard) << b.voice;
    }
}

TEST_F(FeedbackTest, SlideSixteensReplayEndsItsCheer)
{
    const std::string board = "my_lodar_16/module/count_board/";
    std::vector<std::string> taps;
    for (int k = 1; k <= 6; ++k)
        taps.push_back("click " + board + "thing" + std::to_string(k));
    walk(test::toSlide(16) + std::vector<std::string>{"seconds 18.5"} + taps + std::vector<std::string>{"seconds 1.5"});
    std::vector<std::string> before = playing();
    ASSERT_NE(std::find(before.begin(), before.end(), "cheer"), before.end());
    walk({"click " + board + "replay_btn", "seconds 0.1"});
    std::vector<std::string> after = playing();
    for (const char* cheer : {"cheer", "jingle"})
        EXPECT_EQ(std::find(after.begin(), after.end(), cheer), after.end()) << cheer;
    EXPECT_NE(std::find(after.begin(), after.end(), "pop"), after.end()) << "the replay's own pop";
}

TEST_F(FeedbackTest, SlideTwelveGivesItsHintOnceAVisit)
{
    walk(test::toSlide(12) + std::vector<std::string>{"seconds 0.2"} +
         test::repeat("click my_lodar_12/module/nxt_btn", 3) + std::vector<std::string>{"seconds 0.2"});
    std::vector<std::string> heard = playing();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "tap_hint"), 1);
}

TEST_F(FeedbackTest, ThePadAsksForThePencilWhenItArrives)
{
    walk(test::toSlide(10) + test::repeat("click my_lodar_10/module/nxt_btn", 4) +
         std::vector<std::string>{"click my_lodar_10/module/nijelikhi", "load-wait", "seconds 0.2"});
    EXPECT_EQ(playing(), std::vector<std::string>{"pencil_hint"});
    EXPECT_EQ(ask("show my_lodar_10/module/drawing_A/module")["state"]["active"], "") << "nothing is chosen for the child";
}

// The pad's controls change little a child can see at once (a tool, an empty board, a
// panel, a dot a little larger, a colour): each press pops, so a tap is never met with silence.
TEST_F(FeedbackTest, EveryToolOfThePadPopsWhenPressed)
{
    const std::string pad = "my_lodar_10/module/drawing_A/module/";
    walk(test::toSlide(10) + test::repeat("click my_lodar_10/module/nxt_btn", 4) +
         std::vector<std::string>{"click my_lodar_10/module/nijelikhi", "load-wait", "seconds 3"});
    for (const char* tool : {"pencilTool", "eraserTool", "btnErase", "saveButton", "btn_up", "btn_down", "colors"}) {
        walk({"seconds 1", std::string("click ") + pad + tool});
        EXPECT_EQ(playing(), std::vector<std::string>{"pop"}) << tool;
    }
}

// The pad's tools grow under the pointer and under a press: at every size they take they
// stand clear of the shell's own controls, so a child reaching for the eraser never hits
// the sound or the exit.
TEST_F(ContentTest, ThePadsToolsStayClearOfTheShellAtEverySize)
{
    const std::string pad = "my_lodar_10/module/drawing_A/module/";
    for (const std::string& line : test::toSlide(10) + test::repeat("click my_lodar_10/module/nxt_btn", 4) +
                                       std::vector<std::string>{"click my_lodar_10/module/nijelikhi", "load-wait", "seconds 3"})
        run(line);
    std::vector<const Clip*> shellControls;
    for (const auto& child : shell().children())
        if (child->handCursor() && child->pointerInput() && showing(*child) && onStage(child->bounds()))
            shellControls.push_back(child.get());
    ASSERT_GE(shellControls.size(), 4u);
    auto checkClear = [&](const std::string& tool, const char* when) {
        Clip* c = shell().child(pad + tool);
        ASSERT_NE(c, nullptr) << tool;
        for (const Clip* s : shellControls)
            EXPECT_GE(gapBetween(c->bounds(), s->bounds()), kControlGap - kSlack) << tool << " " << when << ": " << where(*c) << " and " << where(*s);
    };
    const std::vector<std::string> tools{"board", "pencilTool", "eraserTool", "btnErase", "saveButton", "btn_up", "btn_down", "colors"};
    // The shell's buttons grow under the pointer too.
    for (const Clip* s : shellControls) {
        run("move " + s->path().substr(1));
        run("seconds 0.6");
        for (const std::string& tool : tools) {
            Clip* c = shell().child(pad + tool);
            ASSERT_NE(c, nullptr) << tool;
            EXPECT_GE(gapBetween(c->bounds(), s->bounds()), kControlGap - kSlack) << "under the pointer: " << where(*s) << " and " << where(*c);
        }
    }
    run("move 960,540");
    run("seconds 0.6");
    for (const std::string& tool : tools) {
        if (tool == "board")
            continue;
        checkClear(tool, "at rest");
        run("move " + pad + tool);
        run("seconds 0.6");
        checkClear(tool, "under the pointer");
        run("press " + pad + tool);
        run("seconds 0.6");
        checkClear(tool, "pressed");
        run("release " + pad + tool);
        run("seconds 0.6");
        checkClear(tool, "released");
        if (Clip* panel = runtime.find("save_panel"))
            run("click " + panel->path().substr(1) + "/close_btn");
        run("move 960,540");
        run("seconds 0.6");
    }
}

// The intro's five friends look tappable: each says its own number and bounces, and a
// second tap says it again from its start.
TEST_F(FeedbackTest, EachOfTheIntrosFriendsSaysItsNumberAndBounces)
{
    walk({"load-wait", "seconds 4"});
    const char* words[] = {"one", "two", "three", "four", "five"};
    for (int k = 1; k <= 5; ++k) {
        const std::string friendPath = "loader_intro/module/friend" + std::to_string(k);
        double rest = ask("show " + friendPath + "/look")["stageBounds"][1];
        walk({"tap " + friendPath});
        EXPECT_EQ(playing(), std::vector<std::string>{words[k - 1]}) << friendPath;
        walk({"frames 4"});
        EXPECT_LT(ask("show " + friendPath + "/look")["stageBounds"][1].get<double>(), rest - 40) << friendPath << " jumps";
        walk({"tap " + friendPath});
        Json again = ask("sounds");
        ASSERT_EQ(again["playing"].size(), 1u) << friendPath;
        EXPECT_EQ(again["playing"][0]["position"], 0) << "said again from its start";
        walk({"seconds 1.5"});
        EXPECT_EQ(ask("show " + friendPath + "/look")["stageBounds"][1].get<double>(), rest) << friendPath << " lands where it stood";
    }
}

// The pad carries a grown-ups' note of its own, about the pad; open, it lies clear of the
// lesson's back arrow and model card, which stand above the pad.
TEST_F(FeedbackTest, ThePadsOwnNoteOpensClearOfTheLessonsButtons)
{
    const std::string lesson = "my_lodar_9/module/";
    const std::string note = lesson + "drawing_A/module/TG_movcopy_60/";
    walk(test::toSlide(9) + test::repeat("click " + lesson + "nxt_btn", 4) +
         std::vector<std::string>{"click " + lesson + "nijelikhi", "load-wait", "seconds 3", "click " + note + "TG_movBtn", "seconds 1.2"});
    Clip* card = shell().child(note + "Text_mov");
    ASSERT_NE(card, nullptr);
    Rect open = card->bounds();
    EXPECT_TRUE(open.y >= 0 && open.bottom() <= kBandTop) << where(*card);
    for (const char* above : {"pre_btn", "model"})
        EXPECT_FALSE(open.intersects(shell().child(lesson + above)->bounds())) << above;
    EXPECT_NE(shell().child(note + "Text_mov/pad_note_1_1"), nullptr) << "the text is the pad's";
}

TEST_F(FeedbackTest, TheIntrosGrownUpsButtonTakesNoTapBeforeItShows)
{
    walk({"load-wait", "seconds 0.3", "click 960,996", "seconds 2"});
    Json button = ask("show loader_intro/module/TG_mov_2/TG_movBtn");
    EXPECT_GT(button["alpha"].get<double>() * ask("show loader_intro/module/TG_mov_2")["alpha"].get<double>(), 0.9);
    EXPECT_EQ(ask("show loader_intro/module/TG_mov_2/Text_mov")["y"], 47.05) << "the panel stayed closed";
}

} // namespace
} // namespace koravi
