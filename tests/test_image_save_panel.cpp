// SPDX-License-Identifier: GPL-3.0-or-later
// The image-save panel: pictures written as PNG files of the image as it is when saved,
// never over an earlier one, no file left by a failure, the outcome on screen for a while,
// clicks on the panel's own buttons reaching its owner, and where the pictures go.
#include "support.h"
#include "platform/internal/host.h"

#include "platform/image_save_panel.h"

#include "platform/drawing.h"
#include "platform/raster_image.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace koravi {
namespace {

namespace fs = std::filesystem;

// Sorted paths of the folder's entries, hidden ones included, so a leftover temporary file shows
// up too. A folder that does not exist gives an empty list: with an error code passed in, the
// iterator starts at its end instead of throwing.
std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto& entry : fs::directory_iterator(folder, ec))
        out.push_back(entry.path());
    // Directory order is unspecified, and callers compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

/// numeral-YYYYMMDD-HHMMSS.png
bool datedName(const std::string& name)
{
    // Each 'd' stands for one digit. That works because neither "numeral" nor "png" contains a
    // 'd'. A name with a count, such as one ending in "-2.png", is longer and fails on size.
    const std::string shape = "numeral-dddddddd-dddddd.png";
    if (name.size() != shape.size())
        return false;
    // The cast matters: isdigit is undefined for a negative char.
    for (size_t i = 0; i < name.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(name[i])) : name[i] != shape[i])
            return false;
    return true;
}

/// Whether the PNG file decodes to exactly the pixels of `expected`.
::testing::AssertionResult samePicture(const fs::path& file, const RasterImage& expected)
{
    // cairo returns a surface even when reading fails, with the error in its status. So every way
    // out goes through done, which destroys the surface.
    cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
    auto done = [&](::testing::AssertionResult r) {
        cairo_surface_destroy(png);
        return r;
    };
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS)
        return done(::testing::AssertionFailure() << file << " is no PNG");
    int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
    if (w != expected.width() || h != expected.height())
        return done(::testing::AssertionFailure() << "size " << w << "x" << h);
    // Rows are stride bytes apart, which may be more than 4 * w, so each pixel's address is built
    // from the stride.
    const unsigned char* data = cairo_image_surface_get_data(png);
    int stride = cairo_image_surface_get_stride(png);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t value;
            std::memcpy(&value, data + y * stride + x * 4, 4);
            // The top byte holds alpha or nothing, depending on the surface's format, so it is
            // masked off and just the 24 bits of colour are compared.
            if ((value & 0xFFFFFF) != expected.pixel(x, y))
                return done(::testing::AssertionFailure() << "first differing pixel at " << x << "," << y);
        }
    return done(::testing::AssertionSuccess());
}

/// The owner of a panel, as the writing pad is: any click on the panel closes it.
class Owner : public Logic {
public:
    Owner(Clip& clip, ImageSavePanel& panel, fs::path folder) : Logic(clip), panel_(panel), folder_(std::move(folder))
    {
    }
    void open()
    {
        panel_.show(clip());
        // The listener sits on the panel's whole clip, not on one button, so a click on a child
        // counts only if it travels up to the panel. This runs on every open; the tests expect one
        // call per click however often the panel was opened.
        panel_.clip().bind(EventType::Click, this, &Owner::closeWindow);
    }
    void closeWindow()
    {
        ++closes;
        // Counted before the panel is hidden: the number tells whether a save had finished by the
        // time the owner heard the click.
        filesWhenClosed = filesIn(folder_).size();
        panel_.hide();
    }
    int closes = 0;
    size_t filesWhenClosed = 0;

private:
    ImageSavePanel& panel_;
    fs::path folder_;
};

// A runtime, a 160x90 image and a panel that shares the image. Members are destroyed in reverse
// order, so the panel goes before the runtime it was built on; keep runtime declared first.
class SavePanelTest : public ::testing::Test {
protected:
    Runtime runtime;
    std::shared_ptr<RasterImage> image = std::make_shared<RasterImage>(160, 90);
    std::unique_ptr<ImageSavePanel> panel;
    fs::path folder;

    void SetUp() override
    {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // One folder per test, named after it. The parent is removed but the save folder is not
        // made here, so a first save has to create it.
        folder = fs::path(KORAVI_TEST_OUTPUT) / "save-panel" / info->name() / "Koravi Numbers";
        fs::remove_all(folder.parent_path());
        panel = std::make_unique<ImageSavePanel>(runtime, image);
        panel->setFolder(folder);
    }

    /// Paints a rectangle of `colour` into the image, as an owner redraws it.
    void paint(uint32_t colour, double x, RasterImage* into = nullptr)
    {
        // The rectangle is drawn into a throwaway clip and then rasterised into the target image;
        // the clip is gone when paint returns.
        auto art = host(runtime).makeClip();
        Drawing::on(*art).fillRect(x, 10, 40, 30, colour);
        (into ? *into : *image).draw(*art);
    }
    void click(const Clip& clip)
    {
        // Press and release at the same point go in through the host's input, so the clip must be
        // on the stage and not covered at its centre.
        Point at = clip.bounds().centre();
        host(runtime).handleInput({InputEvent::Kind::PointerDown, at});
        host(runtime).handleInput({InputEvent::Kind::PointerUp, at});
    }
};

TEST_F(SavePanelTest, SavesThePictureAsItIsNowUnderANewName)
{
    paint(0xE63946, 10); // drawn after the panel was made
    ImageSavePanel::Saved first = panel->save();
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.file.parent_path(), folder);
    EXPECT_TRUE(datedName(first.file.filename().string())) << first.file;
    EXPECT_TRUE(samePicture(first.file, *image));
    // The panel's image is about to change, so a second image painted the same way serves as the
    // reference for the first file.
    RasterImage then(160, 90);
    paint(0xE63946, 10, &then);

    // Covers x 90 to 130, clear of the first rectangle at 10 to 50, so the two pictures differ.
    paint(0x457B9D, 90);
    ImageSavePanel::Saved second = panel->save();
    ASSERT_TRUE(second.ok) << second.error;
    // Both saves may fall within one second, in which case the second name carries a count. That
    // is why datedName is checked for the first file alone.
    EXPECT_NE(second.file, first.file);
    EXPECT_TRUE(samePicture(second.file, *image));
    EXPECT_TRUE(samePicture(first.file, then)) << "the first picture is left as it was";
    std::vector<fs::path> both{first.file, second.file};
    // Save order need not be name order: "-090503-2.png" sorts before "-090503.png", because '-'
    // comes before '.' in ASCII.
    std::sort(both.begin(), both.end());
    EXPECT_EQ(filesIn(folder), both)
        << "no temporary file stays behind";
    EXPECT_EQ(fs::status(first.file).permissions() & fs::perms::others_read, fs::perms::others_read);
    // rfind with position 0 can match only at the start, so this asks whether the message begins
    // with these words.
    EXPECT_EQ(panel->message().rfind("Saved as ", 0), 0u);
    EXPECT_NE(panel->message().find(second.file.filename().string()), std::string::npos) << panel->message();
}

TEST_F(SavePanelTest, NamesCountOnWithinOneSecond)
{
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 2 mean March 2025. With day 7 and
    // 09:05:03 this gives 20250307-090503, each part padded with zeros; the count 1 adds no
    // suffix.
    when.tm_year = 125;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 3;
    EXPECT_EQ(ImageSavePanel::fileName(when, 1), "numeral-20250307-090503.png");
    EXPECT_EQ(ImageSavePanel::fileName(when, 2), "numeral-20250307-090503-2.png");
}

TEST_F(SavePanelTest, FailureLeavesNoFileAndSaysWhy)
{
    struct Case {
        const char* what;
        bool fullDisk; // the file system refuses more than a few bytes
    };
    for (Case c : {Case{"a folder that cannot be made", false}, Case{"a write that fails half-way", true}}) {
        SCOPED_TRACE(c.what);
        // A plain file where a parent folder would have to be. No folder can be made below it,
        // whatever rights the test runs with.
        fs::path blocker = folder.parent_path() / "blocker";
        fs::create_directories(folder.parent_path());
        std::ofstream(blocker) << "a file, not a folder";
        panel->setFolder(c.fullDisk ? folder : blocker / "Koravi Numbers");
        if (c.fullDisk)
            fs::create_directories(folder);

        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        // Going over the size limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // leaves the write to fail with an error that save can report.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.fullDisk) {
            rlimit small = before;
            // Only the soft limit is lowered to 64 bytes, so it can be raised again without
            // privileges.
            small.rlim_cur = 64;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        ImageSavePanel::Saved saved = panel->save();
        // Put back before the checks, since the limit holds for every file this process writes, a
        // test log included.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(saved.ok);
        EXPECT_FALSE(saved.error.empty());
        EXPECT_TRUE(saved.file.empty());
        EXPECT_EQ(panel->message().rfind("The picture could not be saved: ", 0), 0u) << panel->message();
        if (c.fullDisk) {
            // filesIn lists hidden files as well, so this covers the temporary file and not just
            // the finished picture.
            EXPECT_TRUE(filesIn(folder).empty()) << "nothing partial is left";
        } else {
            EXPECT_FALSE(fs::exists(blocker / "Koravi Numbers"));
        }
    }
}

/// The hidden temporary files a save writes before the picture takes its name.
std::vector<fs::path> temporaryFiles(const fs::path& folder)
{
    std::vector<fs::path> out;
    for (const fs::path& file : filesIn(folder))
        if (file.filename().string().ends_with(".part"))
            out.push_back(file);
    return out;
}

TEST_F(SavePanelTest, AProgramEndedBySignalDuringASaveLeavesNoTemporaryFile)
{
    // A picture of noise makes a file that takes a while to write.
    image = std::make_shared<RasterImage>(600, 400);
    {
        // 300 x 200 squares of random colour, 60,000 in all, compress badly. The fixed seed gives
        // the same picture on each run.
        auto art = host(runtime).makeClip();
        Drawing& noise = Drawing::on(*art);
        std::mt19937 random(7);
        for (int y = 0; y < 400; y += 2)
            for (int x = 0; x < 600; x += 2)
                noise.fillRect(x, y, 2, 2, random() & 0xFFFFFF);
        image->draw(*art);
    }
    // The panel from SetUp still holds the small image it was made with; assigning to image does
    // not change that, so a new panel is needed.
    panel = std::make_unique<ImageSavePanel>(runtime, image);
    panel->setFolder(folder);

    std::mt19937 random(1);
    for (int round = 0; round < 12; ++round) {
        int signal = round % 2 ? SIGINT : SIGTERM;
        SCOPED_TRACE(testing::Message() << "round " << round << ", signal " << signal);
        fs::remove_all(folder);
        // The folder must exist before it can be watched, and the watch is in place before the
        // fork, so the child's first file cannot be missed.
        fs::create_directories(folder);
        // The signal goes the moment the child's save makes its temporary file.
        int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves over and over, as a child tapping save would, until the signal comes.
            alarm(20);
            // The loop has no exit, so the child cannot run on into the parent's half of the test.
            // If the parent gives up without sending a signal, the alarm ends the child after 20
            // seconds.
            for (;;)
                panel->save();
        }
        int skip = int(random() % 3); // not always the first save
        for (bool sent = false; !sent;) {
            alignas(inotify_event) char events[4096];
            // Blocks until something is created. One read may return several events, each a header
            // followed by len bytes of name, hence the walk by variable steps below.
            ssize_t n = read(watch, events, sizeof events);
            ASSERT_GT(n, 0);
            for (char* at = events; at < events + n && !sent;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                // skip is counted down only for .part names, as the tests before it fail first for
                // others. With skip at 2, two temporary files pass and the third triggers the
                // signal.
                if (event->len > 0 && std::string(event->name).ends_with(".part") && skip-- == 0) {
                    kill(child, signal);
                    sent = true;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        close(watch);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A normal exit fails here, even with the folder clean: a program that catches the signal
        // to tidy up must still end by that signal.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the program ends as the signal says";
        EXPECT_EQ(WTERMSIG(status), signal);
        // The child has been reaped by now, so nothing can still be adding or removing files.
        EXPECT_EQ(temporaryFiles(folder), std::vector<fs::path>{});
    }
}

/// Waits on `watch` for the creation of the `count`th temporary file (from 1); false when
/// none comes for a while.
bool awaitTemporaryFile(int watch, int count)
{
    for (;;) {
        pollfd ready{watch, POLLIN, 0};
        // The 20 seconds apply to each wait, not to the whole call; other files being created
        // start the wait anew.
        if (poll(&ready, 1, 20000) != 1)
            return false;
        alignas(inotify_event) char events[4096];
        ssize_t n = read(watch, events, sizeof events);
        if (n <= 0)
            return false;
        for (char* at = events; at < events + n;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            // count drops only for .part names, so 3 returns true at the third temporary file.
            // Events left in the buffer are dropped.
            if (event->len > 0 && std::string(event->name).ends_with(".part") && --count == 0)
                return true;
            at += sizeof(inotify_event) + event->len;
        }
    }
}

TEST(InterruptedSave, TheProgramEndedDuringASaveLeavesNoTemporaryFile)
{
    // The lesson itself, headless: on to slide 7's writing pad, then save after save.
    fs::path work = test::scratchDir("koravi-interrupted-save");
    fs::path folder = work / "pictures" / "Koravi Numbers";
    const std::string pad = "my_lodar_7/module/drawing_A/module";
    {
        // The inner block closes the script, and so flushes it, before any program is started to
        // read it.
        std::ofstream script(work / "saves.script");
        script << "load-wait\nclick intronxt_Btn\nload-wait\n";
        for (int i = 0; i < 7; ++i)
            script << "click nxt_Btn\nload-wait\n";
        for (int i = 0; i < 4; ++i)
            script << "click my_lodar_7/module/nxt_btn\n";
        script << "frames 5\nclick my_lodar_7/module/nijelikhi\nload-wait\nframes 2\n";
        // Far more saves than are needed, so that the program is still saving when the signal
        // arrives.
        for (int i = 0; i < 5000; ++i)
            script << "click " << pad << "/saveButton\nclick " << pad << "/save_panel/save_btn\n";
    }
    for (int signal : {SIGTERM, SIGINT, SIGTERM, SIGINT}) {
        SCOPED_TRACE(testing::Message() << "signal " << signal);
        fs::remove_all(folder);
        fs::create_directories(folder);
        int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
        pid_t program = fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            setenv("XDG_PICTURES_DIR", (work / "pictures").c_str(), 1);
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            // A pending alarm survives exec, so a program that hangs is ended after 60 seconds and
            // the waitpid below returns.
            alarm(60);
            execl(KORAVI_PROGRAM, KORAVI_PROGRAM, "--headless", "--script", (work / "saves.script").c_str(),
                  static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit skips the exit handlers and buffered output
            // copied from the parent, and a plain exit status fails the WIFSIGNALED check.
            _exit(127);
        }
        bool saving = awaitTemporaryFile(watch, 3);
        // Without a third temporary file no signal is sent; the program then runs to its end or
        // its alarm. The failure is asserted only after waitpid, so no process is left behind.
        if (saving)
            kill(program, signal);
        close(watch);
        int status = 0;
        ASSERT_EQ(waitpid(program, &status, 0), program);
        ASSERT_TRUE(saving) << "the program saved no picture";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the program ends as the signal says";
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(temporaryFiles(folder), std::vector<fs::path>{});
    }
    fs::remove_all(work);
}

TEST_F(SavePanelTest, ASaveSweepsUpWhatInterruptedSavesLeft)
{
    // Another copy of the program may be saving; only a leftover a while old is swept.
    struct Entry {
        const char* name;
        enum Kind { File, Link, Folder } kind;
        bool old;
        bool swept;
    };
    // A swept name is ".numeral-", six letters or digits, then ".part". The rows then change one
    // thing at a time: too young, a link, a folder, five characters, an underscore, a further
    // extension, another prefix, a finished picture.
    const Entry entries[] = {
        {".numeral-a1B2c3.part", Entry::File, true, true},
        {".numeral-Zz9Yy8.part", Entry::File, true, true},
        {".numeral-young1.part", Entry::File, false, false},
        {".numeral-link01.part", Entry::Link, true, false},
        {".numeral-fold01.part", Entry::Folder, true, false},
        {".numeral-a1B2c.part", Entry::File, true, false},
        {".numeral-a1_2c3.part", Entry::File, true, false},
        {".numeral-a1B2c3.part.png", Entry::File, true, false},
        {".other-a1B2c3.part", Entry::File, true, false},
        {"numeral-20250307-090503.png", Entry::File, true, false},
    };
    fs::create_directories(folder);
    fs::path outside = folder.parent_path() / "kept.png";
    std::ofstream(outside) << "not ours to remove";
    for (const Entry& e : entries) {
        fs::path at = folder / e.name;
        if (e.kind == Entry::File)
            std::ofstream(at) << "part of a picture";
        else if (e.kind == Entry::Link)
            fs::create_symlink(outside, at);
        else
            fs::create_directory(at);
        if (e.old) {
            // 7200 seconds puts both times two hours back. AT_SYMLINK_NOFOLLOW ages the link
            // itself; without it the file it points to would be aged and the link would stay
            // young.
            timespec hoursAgo[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, at.c_str(), hoursAgo, AT_SYMLINK_NOFOLLOW), 0) << e.name;
        }
    }
    ASSERT_TRUE(panel->save().ok);
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        // symlink_status looks at the link itself. A plain exists would follow it and call a
        // remaining link missing if its target had gone.
        EXPECT_EQ(fs::exists(fs::symlink_status(folder / e.name)), !e.swept);
    }
    EXPECT_TRUE(fs::exists(outside)) << "a link is never followed";
}

TEST_F(SavePanelTest, OutcomeStaysOnScreenForAWhileAfterThePanelHasGone)
{
    Clip& pad = runtime.root().addLayer("pad");
    panel->show(pad);
    ASSERT_TRUE(panel->save().ok);
    panel->hide();
    // Looked up from the runtime after the panel is hidden, so the message cannot be part of the
    // panel's own clip.
    Clip* message = runtime.find("save_message");
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->pointerInput()) << "it never takes a touch meant for what lies below";
    EXPECT_TRUE(runtime.animating());

    // Stops a tenth of a second short of the limit; the next step of 0.2 ends a tenth past it.
    // Hiding the panel must not have cut the time short.
    host(runtime).advanceSeconds(ImageSavePanel::kMessageSeconds - 0.1);
    EXPECT_NE(runtime.find("save_message"), nullptr);
    host(runtime).advanceSeconds(0.2);
    EXPECT_EQ(runtime.find("save_message"), nullptr);
    EXPECT_TRUE(panel->message().empty());
    EXPECT_FALSE(runtime.animating());

    // A panel that goes takes its message with it.
    ASSERT_TRUE(panel->save().ok);
    panel.reset();
    EXPECT_EQ(runtime.find("save_message"), nullptr);
    EXPECT_FALSE(runtime.animating());
}

TEST_F(SavePanelTest, ClicksOnItsOwnControlsReachTheOwnerAfterSaving)
{
    struct Case {
        const char* control;
        size_t files; // in the folder when the owner hears the click
    };
    Clip& pad = runtime.root().addLayer("pad");
    // Away from the origin, so a click lands on a control only if the pad's offset is counted in
    // the control's bounds.
    pad.setPosition(300, 200);
    Owner owner(pad, *panel, folder);
    // The cases share one folder, so the counts add up: the first save makes 1, close and preview
    // add nothing, the second save makes 2.
    for (Case c : {Case{"save_btn", 1}, Case{"close_btn", 1}, Case{"preview", 1}, Case{"save_btn", 2}}) {
        SCOPED_TRACE(c.control);
        owner.open();
        ASSERT_EQ(pad.child("save_panel"), &panel->clip());
        ASSERT_TRUE(panel->shown());
        int closes = owner.closes;
        click(*panel->clip().child(c.control));
        EXPECT_EQ(owner.closes, closes + 1);
        EXPECT_EQ(owner.filesWhenClosed, c.files);
        EXPECT_FALSE(panel->shown());
        EXPECT_EQ(pad.child("save_panel"), nullptr);
    }
}

TEST_F(SavePanelTest, ButtonsAreLargeAndShowTheHand)
{
    EXPECT_GE(panel->width(), ImageSavePanel::kWidth);
    EXPECT_GE(panel->height(), ImageSavePanel::kHeight);
    for (const char* name : {"save_btn", "close_btn"}) {
        Clip* button = panel->clip().child(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->handCursor());
        EXPECT_GE(button->width(), 96);
        EXPECT_GE(button->height(), 96);
    }
    // The preview is the image itself, so it shows what the owner draws into it.
    EXPECT_EQ(panel->clip().child("preview")->graphic(), image);
}

class PicturesFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An unset variable is kept as nullopt, apart from one set to an empty string, so TearDown
        // can unset it again instead of leaving it empty.
        for (const char* name : {"HOME", "XDG_PICTURES_DIR", "XDG_CONFIG_HOME"})
            if (const char* v = std::getenv(name))
                saved_.emplace_back(name, std::string(v));
            else
                saved_.emplace_back(name, std::nullopt);
        root = test::scratchDir("koravi-pictures-folder");
        fs::create_directories(root / "config");
        setenv("HOME", "/home/child", 1);
        unsetenv("XDG_PICTURES_DIR");
        // Points the lookup at the scratch folder, so the settings of whoever runs the tests play
        // no part.
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    }
    void TearDown() override
    {
        for (auto& [name, value] : saved_)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        fs::remove_all(root);
    }
    // Opening the stream truncates the file, so each call replaces the earlier text.
    void userDirs(const std::string& text) { std::ofstream(root / "config" / "user-dirs.dirs") << text; }

    fs::path root;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(PicturesFolder, FromTheEnvironmentThenUserDirsThenHome)
{
    // Neither the variable nor a user-dirs file exists yet, which leaves the fallback below HOME.
    EXPECT_EQ(ImageSavePanel::picturesFolder(), "/home/child/Pictures");
    // The comment line and the desktop entry must be passed over, and $HOME expanded from the
    // environment: "$HOME/Bilder" becomes "/home/child/Bilder".
    userDirs("# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
             "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(ImageSavePanel::picturesFolder(), "/home/child/Bilder");
    userDirs("XDG_PICTURES_DIR=\"/srv/pictures\"\n");
    EXPECT_EQ(ImageSavePanel::picturesFolder(), "/srv/pictures");
    // The user-dirs file still names /srv/pictures, so this shows that the environment comes
    // first.
    setenv("XDG_PICTURES_DIR", "/media/photos", 1);
    EXPECT_EQ(ImageSavePanel::picturesFolder(), "/media/photos");

    Runtime runtime;
    ImageSavePanel panel(runtime, std::make_shared<RasterImage>(10, 10));
    // No setFolder call here: a new panel starts from picturesFolder with its own subfolder added,
    // and the variable must be set before it is made.
    EXPECT_EQ(panel.folder(), "/media/photos/Koravi Numbers");
}

} // namespace
} // namespace koravi
