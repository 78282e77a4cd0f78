#pragma once

#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "session/app_context.h"

namespace vantrel::submit {

// What a folder holds, file by file: relative names, sizes and write times. Two equal signatures mean that
// no file was added, removed, resized or saved in between.
std::string FolderSignature(const std::filesystem::path& folder);

// The examinee's environment packed for the room's live copy, as "换机导出" packs it, on a worker thread:
// made on the window's thread, where it takes what it needs of the session (its folders, the descriptor's
// fields, the package's name and time), it packs later without the session or the database's connection.
class LiveFilesPackage {
  public:
    // The package goes to workFolder, packed through workFolder/"scratch".
    LiveFilesPackage(const app::AppContext& context, std::filesystem::path workFolder);
    LiveFilesPackage(const LiveFilesPackage&) = delete;
    LiveFilesPackage& operator=(const LiveFilesPackage&) = delete;

    // Any thread: packs the environment with the answer database taken from snapshot (a single-file copy
    // of it) and returns the package. Raises std::exception naming the cause; leaves no partial package.
    std::filesystem::path Pack(const std::filesystem::path& snapshot);

    // The package's name: <ticket>_<session>_<room>_<address>_<time>_disk.zip
    const std::string& Name() const { return name_; }

  private:
    // The time of the descriptor, fixed when the package was asked for.
    class FixedClock final : public platform::Clock {
      public:
        explicit FixedClock(double now) : now_(now) {}
        std::uint64_t TickCountMs() override { return 0; }
        void Sleep(std::uint32_t) override {}
        double Now() override { return now_; }

      private:
        double now_;
    };

    app::ExamSession session_;
    app::SessionDatabase unopened_;
    FixedClock clock_;
    app::AppContext context_;
    std::filesystem::path database_;
    std::filesystem::path workFolder_;
    std::string name_;
};

}  // namespace vantrel::submit
