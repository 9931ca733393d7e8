// SPDX-License-Identifier: GPL-3.0-or-later
// Progress in a small JSON file, {"finished": [1, 4]}, replaced whole on each change: written
// beside it under a temporary name, flushed to the disk, then renamed over it, so a crash or
// a power cut leaves either the old file or the new one, never half of one.
#include "shell/progress.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace koravi {

namespace {

/// A progress file is tiny; a larger one is not ours.
constexpr std::uintmax_t kMaxBytes = 4096;

// Offers the text again from where the last call stopped, since write() may take only part of it:
// if 12 of 20 bytes go first, the second call offers the other 8. An empty text succeeds without a
// call.
bool writeAll(int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

std::filesystem::path Progress::userFile()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    // Only an absolute path counts, since a relative one would depend on the directory the program
    // was started from. An unset, empty or relative value falls through to the next choice and in
    // the end to an empty path.
    if (state && state[0] == '/')
        return std::filesystem::path(state) / "koravi-numbers/progress.json";
    if (home && home[0] == '/')
        return std::filesystem::path(home) / ".local/state/koravi-numbers/progress.json";
    return {};
}

void Progress::useFile(std::filesystem::path file)
{
    file_ = std::move(file);
    // Cleared before reading, so numbers from an earlier file cannot mix with this one's. The
    // watchers are not called here.
    finished_ = {};
    if (file_.empty())
        return;
    clearLeftovers();
    read();
}

void Progress::clearLeftovers()
{
    // A run killed while writing leaves its temporary file; one of a run still going is its own.
    const std::string prefix = file_.filename().string() + ".tmp-";
    // With an error code, a directory that does not exist yet gives an empty walk instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(file_.parent_path(), ec)) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix))
            continue;
        pid_t pid = pid_t(std::atol(name.c_str() + prefix.size()));
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone means it
        // does not; a refusal for lack of rights means it does, so its file stays. A name without
        // digits gives 0, which is tested first because kill() takes 0 and below as groups of
        // processes.
        if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH))
            std::filesystem::remove(entry.path(), ec);
    }
}

void Progress::read()
{
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec))
        return; // a first run
    std::string why;
    auto size = std::filesystem::file_size(file_, ec);
    std::string text;
    if (ec || size > kMaxBytes) {
        why = ec ? ec.message() : "it is too large";
    } else {
        std::ifstream in(file_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
        if (!in)
            why = "it cannot be read";
    }
    // Filled apart from finished_, so one bad entry drops the whole list: [1, 4, 12] sets two
    // flags here, stops at 12 and leaves finished_ empty. A number named twice just sets its flag
    // again.
    std::array<bool, kNumbers> got{};
    if (why.empty()) {
        // With exceptions turned off, a text that does not parse gives a discarded value, which is
        // no object and so is refused like a wrong layout.
        auto json = nlohmann::json::parse(text, nullptr, false);
        if (!json.is_object() || !json.contains("finished") || !json["finished"].is_array())
            why = "it holds no list of finished numbers";
        else
            for (const auto& n : json["finished"]) {
                if (!n.is_number_integer() || n.get<int64_t>() < 1 || n.get<int64_t>() > kNumbers) {
                    why = "it names " + n.dump() + ", which is not a number from 1 to 10";
                    break;
                }
                got[size_t(n.get<int>() - 1)] = true;
            }
    }
    if (why.empty()) {
        finished_ = got;
        return;
    }
    // Kept for whoever wants to look, out of the way of the next write.
    auto aside = file_;
    aside += ".damaged";
    std::filesystem::rename(file_, aside, ec);
    runtime_.report("progress:" + file_.string(), "the progress file '" + file_.string() + "' is damaged (" + why +
                                                      "); " + (ec ? "" : "it is kept as '" + aside.string() + "' and ") +
                                                      "the lesson starts with no numbers finished");
}

void Progress::markFinished(int number)
{
    if (number < 1 || number > kNumbers) {
        runtime_.report("progress-number:" + std::to_string(number),
                        "progress was asked to mark number " + std::to_string(number) + ", which is not 1 to 10");
        return;
    }
    if (finished_[size_t(number - 1)])
        return;
    finished_[size_t(number - 1)] = true;
    write();
    tell();
}

void Progress::reset()
{
    finished_ = {};
    write();
    tell();
}

void Progress::tell()
{
    std::erase_if(watchers_, [&](const auto& w) { return !runtime_.clip(w.first); });
    // Walks a copy, since a callback may call watch() and move the vector's storage, and looks
    // each owner up again, since an earlier callback may have taken it out of the tree.
    for (auto watchers = watchers_; const auto& w : watchers)
        if (runtime_.clip(w.first))
            w.second();
}

void Progress::write()
{
    if (file_.empty())
        return;
    // Made an array outright: with nothing finished, a default value would be written as null,
    // which read() refuses, while [] reads back as an empty list.
    nlohmann::json list = nlohmann::json::array();
    for (int n = 1; n <= kNumbers; ++n)
        if (finished(n))
            list.push_back(n);
    const std::string text = nlohmann::json{{"finished", list}}.dump() + "\n";

    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    auto temporary = file_;
    // The temporary stands in the target's own directory, so rename() stays within one file
    // system. The process number lets clearLeftovers() tell a dead run's file from a live one's.
    temporary += ".tmp-" + std::to_string(::getpid());
    std::string why;
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = std::strerror(errno);
    } else {
        bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
        if (!ok)
            why = std::strerror(errno);
        // close() can still report a failed write, which must stop the rename; an earlier error
        // keeps its own message.
        if (::close(fd) != 0 && ok)
            why = std::strerror(errno), ok = false;
        if (ok && ::rename(temporary.c_str(), file_.c_str()) != 0)
            why = std::strerror(errno);
        if (!why.empty())
            ::unlink(temporary.c_str());
    }
    if (!why.empty())
        runtime_.report("progress-write:" + file_.string(), "cannot keep progress in '" + file_.string() + "' (" + why +
                                                                "); it lasts for this run only");
}

} // namespace koravi
