// Packs and checks a generated examinee folder (about 100 MB in 2,000 files) the way submission does:
// ZipFolders, then UnzipAll into a fresh folder. The same work is done by the command-line zip and
// unzip tools, and the times, the ratio and our peak memory are printed.
//
// Usage: archive_bench [rounds]   (default 3; the median round counts)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "services/archive.h"

namespace {

namespace fs = std::filesystem;
using vantrel::ArchivePassword;

constexpr int kFiles = 2000;
constexpr int kFolders = 8;

using Outcome = vantrel::bench::ChildRun;
using vantrel::bench::RunInChild;

int Exec(const std::vector<std::string>& arguments, const fs::path& folder) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    if (chdir(folder.c_str()) != 0) {
        return 1;
    }
    execvp(argv[0], argv.data());
    return 127;
}

// Examinee work: half text-like files that deflate well, half random data (pictures, packed documents).
std::uint64_t MakeExamineeFolder(const fs::path& folder) {
    std::mt19937_64 random(20240305);
    const char* words[] = {"exam",     "answer", "question", "the",      "examinee", "folder",
                           "document", "table",  "formula",  "sheet",    "of",       "and",
                           "a",        "value",  "text",     "paragraph"};
    std::uniform_int_distribution<std::size_t> sizes(5'000, 95'000);
    std::uint64_t total = 0;
    std::string bytes;
    for (int i = 0; i < kFiles; ++i) {
        const fs::path sub =
            folder / ("part" + std::to_string(i % kFolders)) / ("group" + std::to_string(i % 3));
        fs::create_directories(sub);
        const std::size_t size = sizes(random);
        bytes.clear();
        if (i % 2 == 0) {
            while (bytes.size() < size) {
                bytes += words[random() % 16];
                bytes += (random() % 12 == 0) ? '\n' : ' ';
                if (random() % 50 == 0) {
                    bytes += std::to_string(random() % 100000);
                }
            }
            bytes.resize(size);
        } else {
            bytes.resize(size);
            for (std::size_t at = 0; at + 8 <= size; at += 8) {
                const std::uint64_t value = random();
                std::memcpy(bytes.data() + at, &value, 8);
            }
        }
        std::ofstream(sub / ("file" + std::to_string(i) + (i % 2 == 0 ? ".txt" : ".bin")), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        total += size;
    }
    fs::create_directories(folder / "empty");
    return total;
}

std::uint64_t BytesBelow(const fs::path& folder) {
    std::uint64_t total = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            total += entry.file_size();
        }
    }
    return total;
}

struct Round {
    Outcome oursPack, oursUnpack, theirsPack, theirsUnpack;
    double Ours() const { return oursPack.seconds + oursUnpack.seconds; }
    double Theirs() const { return theirsPack.seconds + theirsUnpack.seconds; }
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::string pattern = (fs::temp_directory_path() / "vantrel-archive-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path scratch = pattern;
    const fs::path base = scratch / "base";
    const std::uint64_t sourceBytes = MakeExamineeFolder(base / "exam");
    std::printf("examinee folder: %d files, %.1f MB\n", kFiles, static_cast<double>(sourceBytes) / 1e6);

    const std::string password(ArchivePassword);
    const fs::path ours = scratch / "ours.zip";
    const fs::path theirs = scratch / "theirs.zip";
    const fs::path out = scratch / "out";
    std::vector<Round> results;
    std::uint64_t oursSize = 0;
    std::uint64_t theirsSize = 0;
    for (int r = 0; r < rounds; ++r) {
        Round round;
        fs::remove(ours);
        fs::remove_all(out);
        round.oursPack = RunInChild([&] {
            vantrel::ZipFolders(ours, base, "exam|");
            return true;
        });
        round.oursUnpack = RunInChild([&] {
            vantrel::UnzipAll(ours, out);
            return true;
        });
        if (BytesBelow(out / "exam") != sourceBytes) {
            std::fprintf(stderr, "our archive did not give back every byte\n");
            return 1;
        }
        oursSize = fs::file_size(ours);

        fs::remove(theirs);
        fs::remove_all(out);
        round.theirsPack = RunInChild([&] {
            return Exec({"zip", "-q", "-r", "-P", password, theirs.string(), "exam"}, base) == 0;
        });
        round.theirsUnpack = RunInChild([&] {
            return Exec({"unzip", "-q", "-P", password, theirs.string(), "-d", out.string()}, scratch) == 0;
        });
        theirsSize = fs::file_size(theirs);
        fs::remove_all(out);
        results.push_back(round);
        std::printf(
            "round %d: ours %.2f s (pack %.2f, unpack %.2f), zip/unzip %.2f s (pack %.2f, unpack %.2f)\n",
            r + 1, round.Ours(), round.oursPack.seconds, round.oursUnpack.seconds, round.Theirs(),
            round.theirsPack.seconds, round.theirsUnpack.seconds);
    }
    fs::remove_all(scratch);

    std::sort(results.begin(), results.end(),
              [](const Round& a, const Round& b) { return a.Ours() < b.Ours(); });
    const Round& median = results[results.size() / 2];
    std::vector<double> theirTimes;
    for (const Round& round : results) {
        theirTimes.push_back(round.Theirs());
    }
    std::sort(theirTimes.begin(), theirTimes.end());
    const double theirsMedian = theirTimes[theirTimes.size() / 2];
    long peakKb = 0;
    for (const Round& round : results) {
        peakKb = std::max({peakKb, round.oursPack.peakKb, round.oursUnpack.peakKb});
    }
    rusage self{};
    getrusage(RUSAGE_SELF, &self);

    const double ratio = median.Ours() / theirsMedian;
    std::printf("archive size: ours %.1f MB, zip %.1f MB\n", static_cast<double>(oursSize) / 1e6,
                static_cast<double>(theirsSize) / 1e6);
    std::printf(
        "median pack+verify: ours %.2f s, zip/unzip %.2f s, ratio ours/theirs %.2f (goal <= 1.20: %s)\n",
        median.Ours(), theirsMedian, ratio, ratio <= 1.2 ? "met" : "missed");
    std::printf(
        "peak resident memory of our packing and unpacking processes: %.1f MB (goal < 64 MB: "
        "%s); the bench process that forks them peaks at %.1f MB\n",
        static_cast<double>(peakKb) / 1024, peakKb < 64 * 1024 ? "met" : "missed",
        static_cast<double>(self.ru_maxrss) / 1024);
    return 0;
}
