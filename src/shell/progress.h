// SPDX-License-Identifier: GPL-3.0-or-later
// Which of the ten numbers a child has finished, kept per user across runs. A screen marks a
// number when the child reaches its end; the menu shows a star for each finished one.
#pragma once

#include "platform/runtime.h"

#include <array>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

namespace koravi {

class Progress : public Service {
public:
    static constexpr int kNumbers = 10;

    explicit Progress(Runtime& runtime) : runtime_(runtime) {}

    /// Keeps progress in `file` from now on and reads what it holds; until then, and with an
    /// empty path, it lasts for this run only. A damaged file is set aside (renamed with
    /// ".damaged") with one line on stderr, and the lesson starts fresh.
    void useFile(std::filesystem::path file);
    /// Where a user's progress lives: $XDG_STATE_HOME/koravi-numbers/progress.json, else
    /// ~/.local/state/…; empty when there is no home.
    static std::filesystem::path userFile();

    /// Number 1 … 10 is finished; written at once. Other numbers are reported and ignored.
    void markFinished(int number);
    bool finished(int number) const { return number >= 1 && number <= kNumbers && finished_[size_t(number - 1)]; }
    /// Forgets every number, in the file too.
    void reset();
    /// Calls `changed` after each change while `owner` is in the tree.
    void watch(Clip& owner, std::function<void()> changed) { watchers_.emplace_back(owner.id(), std::move(changed)); }

private:
    void read();
    void clearLeftovers();
    void write();
    void tell();

    Runtime& runtime_;
    std::filesystem::path file_;
    std::array<bool, kNumbers> finished_{};
    std::vector<std::pair<ClipId, std::function<void()>>> watchers_;
};

} // namespace koravi
