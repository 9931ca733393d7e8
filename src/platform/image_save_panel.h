// SPDX-License-Identifier: GPL-3.0-or-later
// The image-save panel: a preview of a raster image with a save and a close button. Saving
// writes the image as it is at that moment as a PNG into the user's pictures folder, never
// over an existing picture, and says on screen for a few seconds how it went.
#pragma once

#include "platform/logic.h"
#include "platform/runtime.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace koravi {

class RasterImage;

class ImageSavePanel : public Logic, public Animator {
public:
    static constexpr double kWidth = 720;
    static constexpr double kHeight = 600;
    /// How long the outcome of a save stays on screen.
    static constexpr double kMessageSeconds = 4;

    /// A panel showing `image`, which its owner may go on drawing into: a save writes it as
    /// it is then. It saves into picturesFolder() / "Koravi Numbers".
    ImageSavePanel(Runtime& runtime, std::shared_ptr<RasterImage> image);
    ~ImageSavePanel() override;

    /// Adds the panel above all of `owner`'s children, as its child `save_panel`. A click
    /// anywhere on it, its buttons included, then reaches handlers bound to Click on clip();
    /// a click on `save_btn` has saved by the time they run.
    void show(Clip& owner);
    /// Takes the panel out of the tree again, keeping it for the next show.
    void hide();
    bool shown() const;
    double width() const { return clip().width(); }
    double height() const { return clip().height(); }

    struct Saved {
        bool ok = false;
        std::filesystem::path file; ///< the picture written, when ok
        std::string error;          ///< why nothing was written, when not
    };
    /// Writes the image now, and shows the outcome on the screen.
    Saved save();
    /// The last outcome shown, "Saved as …" or why it failed; empty once it has gone.
    const std::string& message() const { return message_; }

    /// Where pictures go: a folder of the lesson's own in the user's pictures folder; empty
    /// when there is none, and then a save writes nothing and says so.
    const std::filesystem::path& folder() const { return folder_; }
    void setFolder(std::filesystem::path folder) { folder_ = std::move(folder); }
    /// The user's pictures folder: $XDG_PICTURES_DIR, else the one named in
    /// user-dirs.dirs, else ~/Pictures; only absolute folders count. Empty when no home
    /// can be found ($HOME, else the password database) and none is named absolutely.
    static std::filesystem::path picturesFolder();
    /// The same with `accountHome` standing for the password database's home ("": none).
    static std::filesystem::path picturesFolder(const std::string& accountHome);
    /// The name of the `n`th (from 1) picture saved at local time `when`.
    static std::string fileName(const std::tm& when, int n);

    void step(double now) override;
    bool active() const override { return messageId_ != 0; }

private:
    ImageSavePanel(std::unique_ptr<Clip> clip, std::shared_ptr<RasterImage> image);
    void build();
    void saveClicked() { save(); }
    Saved write();
    void showMessage(const std::string& text);
    void removeMessage();

    std::shared_ptr<RasterImage> image_;
    std::unique_ptr<Clip> kept_; ///< the panel while it is hidden
    std::filesystem::path folder_;
    ClipId saveButton_ = 0;
    ClipId messageId_ = 0;
    int64_t messageUntil_ = 0; ///< runtime ticks
    std::string message_;
};

} // namespace koravi
