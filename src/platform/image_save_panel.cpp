// SPDX-License-Identifier: GPL-3.0-or-later
// The image-save panel: its clip, built from the ready-made artwork, and the writing of a
// picture through a temporary file that takes its final name only once it is whole, under a
// name that was free. A signal that ends the program during a save takes the temporary file
// with it, and the next save sweeps up any that a harder end left.
#include "platform/image_save_panel.h"
#include "platform/internal/host.h"

#include "platform/internal/graphics.h"
#include "platform/module_loader.h"
#include "platform/raster_image.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

namespace koravi {
namespace {

constexpr uint32_t kCream = 0xFFF8E7;
constexpr uint32_t kNavy = 0x1D3557;
constexpr double kMargin = 40;
constexpr Rect kPreviewArea{kMargin, kMargin, ImageSavePanel::kWidth - 2 * kMargin, 380};
constexpr double kButtonWidth = 280, kButtonHeight = 104, kButtonY = 456;
constexpr int kMaxNames = 1000; // pictures saved within one second, before giving up

const char* kSaveIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">
  <path d="M32 8 V40 M18 27 L32 41 L46 27 M10 44 V54 H54 V44" fill="none" stroke="#FFF8E7"
        stroke-width="7" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)";

const char* kCloseIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">
  <path d="M16 16 L48 48 M48 16 L16 48" stroke="#1D3557" stroke-width="8" stroke-linecap="round"/>
</svg>)";

std::string errorText(int error) { return std::strerror(error); }

// The temporary files a save writes: ".numeral-" and mkostemps' six letters or digits.
constexpr std::string_view kTempPrefix = ".numeral-", kTempSuffix = ".part";
constexpr size_t kTempLetters = 6;
/// A leftover younger than this may be another copy of the program's save under way.
constexpr std::time_t kLeftoverSeconds = 60;

bool temporaryName(std::string_view name)
{
    if (name.size() != kTempPrefix.size() + kTempLetters + kTempSuffix.size() || !name.starts_with(kTempPrefix) ||
        !name.ends_with(kTempSuffix))
        return false;
    auto letters = name.substr(kTempPrefix.size(), kTempLetters);
    return std::all_of(letters.begin(), letters.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

/// Removes the temporary files that interrupted saves left in `folder`: only names of our
/// own, only regular files (never what a link points to), and only old ones.
void sweepLeftovers(const std::filesystem::path& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        struct stat st;
        if (temporaryName(entry->d_name) && fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && now - st.st_mtime >= kLeftoverSeconds)
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

// The temporary file of the save under way, as a signal handler sees it. mkostemps fills
// in the name in place, so from the file's first moment the handler knows it.
char pendingFile[PATH_MAX];
volatile std::sig_atomic_t pendingSet = 0;
constexpr int kEndingSignals[] = {SIGTERM, SIGINT};

extern "C" void removePendingFileAndEnd(int signal)
{
    if (pendingSet)
        unlink(pendingFile);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    raise(signal); // delivered once the handler returns: the program ends as the signal says
}

/// While it lives, SIGTERM and SIGINT, where they would end the program, first remove the
/// temporary file named in pendingFile. A handler already in place (the window's turns
/// them into a quit, after the save) is left alone: the save then finishes by itself.
class PendingFileGuard {
public:
    PendingFileGuard()
    {
        pendingSet = 1;
        for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
            struct sigaction now {};
            if (sigaction(kEndingSignals[i], nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) ||
                now.sa_handler != SIG_DFL)
                continue;
            struct sigaction guard {};
            guard.sa_handler = removePendingFileAndEnd;
            sigemptyset(&guard.sa_mask);
            for (int other : kEndingSignals)
                sigaddset(&guard.sa_mask, other);
            installed_[i] = sigaction(kEndingSignals[i], &guard, nullptr) == 0;
        }
    }
    ~PendingFileGuard()
    {
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            if (installed_[i]) {
                struct sigaction fallback {};
                fallback.sa_handler = SIG_DFL;
                sigaction(kEndingSignals[i], &fallback, nullptr);
            }
        pendingSet = 0;
    }
    PendingFileGuard(const PendingFileGuard&) = delete;
    PendingFileGuard& operator=(const PendingFileGuard&) = delete;

private:
    bool installed_[std::size(kEndingSignals)] = {};
};

Clip& addArt(Clip& parent, std::shared_ptr<Graphic> art, double x, double y, std::string name = {})
{
    Clip& clip = parent.addLayer(std::move(name));
    clip.setGraphic(std::move(art));
    clip.setPosition(x, y);
    return clip;
}

/// A rounded button with a soft shadow, an icon and a word.
Clip& addButton(Clip& panel, const std::string& name, double x, uint32_t face, uint32_t ink, const char* icon,
                const std::string& word)
{
    Clip& button = panel.addLayer(name);
    button.setPosition(x, kButtonY);
    addArt(button, makeShape(Shape::Rectangle, {0, 0, kButtonWidth, kButtonHeight}, {kNavy, 0.18}, 28), 0, 6);
    addArt(button, makeShape(Shape::Rectangle, {0, 0, kButtonWidth, kButtonHeight}, {face, 1, kNavy, 5}, 28), 0, 0);
    if (auto art = makeSvg(icon))
        addArt(button, art, 40, (kButtonHeight - 64) / 2);
    TextStyle style;
    style.size = 44;
    style.bold = true;
    style.colour = ink;
    auto text = makeText(word, style);
    Rect b = text->bounds();
    addArt(button, text, 124, (kButtonHeight - b.h) / 2 - b.y);
    button.setHandCursor(true);
    return button;
}

bool absolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

/// `value` with a leading $HOME replaced; empty when it names $HOME and there is none, or
/// when it is not absolute: a relative folder would land wherever the program was started.
std::string expandHome(std::string value, const std::string& home)
{
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
        if (home.empty())
            return {};
        value = home + value.substr(5);
    }
    return absolute(value) ? value : std::string();
}

/// XDG_PICTURES_DIR as user-dirs.dirs names it: a line XDG_PICTURES_DIR="$HOME/Pictures".
std::string fromUserDirs(const std::filesystem::path& file, const std::string& home)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line.compare(at, 17, "XDG_PICTURES_DIR=") != 0)
            continue;
        std::string value = line.substr(at + 17);
        if (value.size() >= 2 && value.front() == '"') {
            size_t close = value.find('"', 1);
            value = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        }
        if (value = expandHome(value, home); !value.empty())
            return value;
    }
    return {};
}

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string shortened(const std::filesystem::path& file)
{
    std::string text = file.string(), home = env("HOME");
    if (home.empty() || text.rfind(home + "/", 0) != 0)
        return text;
    // Appended, not "~" + rest: GCC 12 warns falsely (-Wrestrict) on that at -O3.
    std::string out(1, '~');
    return out.append(text, home.size());
}

} // namespace

ImageSavePanel::ImageSavePanel(Runtime& runtime, std::shared_ptr<RasterImage> image)
    : ImageSavePanel(host(runtime).makeClip("save_panel"), std::move(image))
{
}

ImageSavePanel::ImageSavePanel(std::unique_ptr<Clip> clip, std::shared_ptr<RasterImage> image)
    : Logic(*clip), image_(std::move(image)), kept_(std::move(clip)),
      folder_(picturesFolder())
{
    if (!folder_.empty())
        folder_ /= "Koravi Numbers";
    build();
}

ImageSavePanel::~ImageSavePanel()
{
    runtime().removeAnimator(this);
    // The panel may outlive this object in its owner's tree; its button must not call here.
    if (Clip* button = runtime().clip(saveButton_))
        button->bindings().removeOwner(this);
    removeMessage();
}

void ImageSavePanel::build()
{
    Clip& panel = clip();
    panel.setGraphic(makeShape(Shape::Rectangle, {0, 0, kWidth, kHeight}, {kCream, 1, kNavy, 6}, 32));

    // The image, as large as fits the preview area, centred in it.
    Rect a = kPreviewArea;
    double w = image_ ? image_->width() : 0, h = image_ ? image_->height() : 0;
    Rect shown = a;
    if (w > 0 && h > 0) {
        double k = std::min(a.w / w, a.h / h);
        shown = {a.x + (a.w - w * k) / 2, a.y + (a.h - h * k) / 2, w * k, h * k};
        Clip& preview = addArt(panel, image_, shown.x, shown.y, "preview");
        preview.setScale(k, k);
    }
    addArt(panel, makeShape(Shape::Rectangle, shown, {0xFFFFFF, 0, kNavy, 4}), 0, 0, "frame");

    double gap = kWidth - 2 * kButtonWidth - 2 * kMargin;
    const Modules& modules = runtime().service<Modules>();
    // For translators: a button's word, text size 44 bold, in a space 140 wide
    Clip& save = addButton(panel, "save_btn", kMargin, kNavy, kCream, kSaveIcon, modules.translate("save|save_btn", "Save"));
    // For translators: a button's word, text size 44 bold, in a space 140 wide
    addButton(panel, "close_btn", kMargin + kButtonWidth + gap, 0xFFFFFF, kNavy, kCloseIcon,
              modules.translate("save|close_btn", "Close"));
    // A click bubbles from the button to the panel, so this runs before the owner hears it.
    save.bind(EventType::Click, this, &ImageSavePanel::saveClicked);
    saveButton_ = save.id();
}

void ImageSavePanel::show(Clip& owner)
{
    if (!clip().alive())
        return;
    if (!kept_ && clip().parent())
        kept_ = clip().parent()->removeChild(clip()); // to the top again
    if (kept_)
        owner.addChild(std::move(kept_));
}

void ImageSavePanel::hide()
{
    if (!kept_ && clip().parent())
        kept_ = clip().parent()->removeChild(clip());
}

bool ImageSavePanel::shown() const { return !kept_ && clip().parent() != nullptr; }

std::string ImageSavePanel::fileName(const std::tm& when, int n)
{
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
    // Appended piece by piece, as above.
    std::string name = "numeral-";
    name += stamp;
    if (n > 1)
        name.append("-").append(std::to_string(n));
    return name.append(".png");
}

std::filesystem::path ImageSavePanel::picturesFolder()
{
    const passwd* user = getpwuid(getuid());
    return picturesFolder(user && user->pw_dir ? user->pw_dir : "");
}

std::filesystem::path ImageSavePanel::picturesFolder(const std::string& accountHome)
{
    // Only absolute folders count, as XDG has it: a relative one is ignored.
    std::string home = env("HOME");
    if (!absolute(home))
        home = absolute(accountHome) ? accountHome : "";
    if (std::string named = expandHome(env("XDG_PICTURES_DIR"), home); !named.empty())
        return named;
    std::string config = env("XDG_CONFIG_HOME");
    if (!absolute(config))
        config = home.empty() ? "" : home + "/.config";
    if (!config.empty())
        if (std::string named = fromUserDirs(std::filesystem::path(config) / "user-dirs.dirs", home); !named.empty())
            return named;
    return home.empty() ? std::filesystem::path() : std::filesystem::path(home) / "Pictures";
}

ImageSavePanel::Saved ImageSavePanel::save()
{
    Saved saved = write();
    const Modules& modules = runtime().service<Modules>();
    auto filled = [](std::string text, const std::string& value) {
        size_t at = text.find("{}");
        return at == std::string::npos ? text : text.replace(at, 2, value);
    };
    if (saved.ok) {
        // For translators: {} is the picture's file; the box wraps at 656 wide, text size 40
        showMessage(filled(modules.translate("save|saved", "Saved as {}"), shortened(saved.file)));
    } else {
        // For translators: {} says why, in English; the box wraps at 656 wide, text size 40
        showMessage(filled(modules.translate("save|failed", "The picture could not be saved: {}"), saved.error));
        runtime().report("save:" + saved.error, "could not save the picture: " + saved.error);
    }
    return saved;
}

ImageSavePanel::Saved ImageSavePanel::write()
{
    Saved out;
    std::string png;
    if (!image_ || !image_->encodePng(png, &out.error)) {
        if (out.error.empty())
            out.error = "there is no picture";
        return out;
    }
    if (folder_.empty()) {
        out.error = "there is no home folder to keep pictures in";
        return out;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec) {
        out.error = "cannot make the folder " + folder_.string() + ": " + ec.message();
        return out;
    }

    sweepLeftovers(folder_);

    // Written in the same folder, so the rename stays on one file system.
    std::string temp = (folder_ / (std::string(kTempPrefix) + std::string(kTempLetters, 'X') + std::string(kTempSuffix))).string();
    if (temp.size() >= sizeof pendingFile) {
        out.error = "the folder's name is too long: " + folder_.string();
        return out;
    }
    std::memcpy(pendingFile, temp.c_str(), temp.size() + 1);
    PendingFileGuard guard;
    int fd = mkostemps(pendingFile, int(kTempSuffix.size()), O_CLOEXEC);
    if (fd < 0) {
        out.error = "cannot write into " + folder_.string() + ": " + errorText(errno);
        return out;
    }
    temp = pendingFile;
    auto fail = [&](const std::string& what, int error) {
        unlink(temp.c_str());
        out.error = what + ": " + errorText(error);
        return out;
    };
    for (size_t done = 0; done < png.size();) {
        ssize_t n = ::write(fd, png.data() + done, png.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int error = n < 0 ? errno : EIO;
            close(fd);
            return fail("cannot write the picture", error);
        }
        done += size_t(n);
    }
    fchmod(fd, 0644); // a picture to share, not a private file
    if (fsync(fd) != 0) {
        int error = errno;
        close(fd);
        return fail("cannot write the picture", error);
    }
    if (close(fd) != 0)
        return fail("cannot write the picture", errno);

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    for (int n = 1; n <= kMaxNames; ++n) {
        std::filesystem::path target = folder_ / fileName(local, n);
        // Never replaces: a name that is taken fails with EEXIST and the next one is tried.
        int result = renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without renameat2's flags: a hard link does not replace either.
            result = link(temp.c_str(), target.c_str());
            if (result == 0)
                unlink(temp.c_str());
        }
        if (result == 0) {
            out.ok = true;
            out.file = target;
            return out;
        }
        if (errno != EEXIST)
            return fail("cannot name the picture " + target.filename().string(), errno);
    }
    return fail("no free name for the picture", EEXIST);
}

void ImageSavePanel::showMessage(const std::string& text)
{
    removeMessage();
    TextStyle style;
    style.size = 40;
    style.colour = kNavy;
    // As wide as the panel at most: a long folder's name wraps instead of running under
    // the controls beside it.
    style.width = kWidth - 64;
    auto words = makeText(text, style);
    Rect b = words->bounds();
    double w = b.w + 64, h = b.h + 32;

    auto box = host(runtime()).makeClip("save_message");
    box->setGraphic(makeShape(Shape::Rectangle, {0, 0, w, h}, {kCream, 1, kNavy, 4}, 24));
    addArt(*box, words, 32 - b.x, 16 - b.y);
    // Where the panel stood, which its owner chose clear of its other controls; centred on
    // the stage when the panel was not shown.
    Point centre{0.5 * Runtime::kStageWidth, 0.5 * Runtime::kStageHeight};
    if (shown())
        centre = clip().bounds().centre();
    box->setPosition(std::round(centre.x - w / 2), std::round(centre.y - h / 2));
    box->setPointerInput(false);
    Clip& shown = runtime().root().addChild(std::move(box));

    messageId_ = shown.id();
    message_ = text;
    messageUntil_ = runtime().ticks() + int64_t(std::llround(kMessageSeconds * double(Runtime::kTicksPerSecond)));
    runtime().addAnimator(this);
}

void ImageSavePanel::removeMessage()
{
    Clip* shown = runtime().clip(messageId_);
    // Not while the tree itself is being taken down.
    if (shown && shown->parent() && shown->parent()->alive())
        runtime().bury(shown->parent()->removeChild(*shown));
    messageId_ = 0;
    message_.clear();
}

void ImageSavePanel::step(double now)
{
    int64_t tick = std::llround(now * double(Runtime::kTicksPerSecond));
    if (messageId_ != 0 && runtime().clip(messageId_) && tick < messageUntil_)
        return;
    removeMessage();
    runtime().removeAnimator(this);
}

} // namespace koravi
