// The content as it ships, whatever screens it holds: every text fits its box, no control
// a child can reach lies on another or on the writing board, and every info panel opens
// wholly on the stage above the shell's band.
#include "lesson_scenarios.h"
#include "platform/internal/host.h"

#include "platform/internal/graphics.h"
#include "platform/internal/module_format.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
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

    void checkScreen(const std::string& screen)
    {
        run("load-wait");
        run("seconds 4");
        checkControlsApart(screen);
        checkPanelsOpenAboveTheBand(screen);
    }
};

// Every position of the shell, and every labelled frame (each station) of the module it
// shows, once its lead-ins have played and its exercises have armed.
TEST_F(ContentTest, ControlsStandApartAndPanelsOpenAboveTheBand)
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

TEST_F(FeedbackTest, TheIntrosGrownUpsButtonTakesNoTapBeforeItShows)
{
    walk({"load-wait", "seconds 0.3", "click 960,996", "seconds 2"});
    Json button = ask("show loader_intro/module/TG_mov_2/TG_movBtn");
    EXPECT_GT(button["alpha"].get<double>() * ask("show loader_intro/module/TG_mov_2")["alpha"].get<double>(), 0.9);
    EXPECT_EQ(ask("show loader_intro/module/TG_mov_2/Text_mov")["y"], 47.05) << "the panel stayed closed";
}

} // namespace
} // namespace koravi
