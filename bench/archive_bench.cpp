// Packs and checks a generated examinee folder (about 100 MB in 2,000 files) the way submission does:
// ZipFolders, then UnzipAll into a fresh folder. The same work is done by the command-line zip and
// unzip tools, and the times, the ratio and our peak memory are printed, for two mixes of files: what an
// examinee leaves, and half random bytes (see examinee_folder.h).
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
#include "examinee_folder.h"
#include "services/archive.h"

namespace {

namespace fs = std::filesystem;
using vantrel::ArchivePassword;

// Number of files the generated examinee folder holds; FillExamineeFolder spreads its byte target
// (100,000,000 here) over them.
constexpr int kFiles = 2000;

using Outcome = vantrel::bench::ChildRun;
using vantrel::bench::FillExamineeFolder;
using vantrel::bench::FolderMix;
using vantrel::bench::MixName;
using vantrel::bench::RunInChild;

// Runs inside the forked child of RunInChild. It moves into folder first so the relative names in
// arguments resolve there, then replaces the child with the named tool. It returns 1 if the change
// of folder fails and 127 if execvp returns at all, and the callers turn any non-zero result into
// a failed step.
int Exec(const std::vector<std::string>& arguments, const fs::path& folder) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // execvp needs a null pointer to end the argument list; the pointers stay valid because
    // arguments outlives the call.
    argv.push_back(nullptr);
    if (chdir(folder.c_str()) != 0) {
        return 1;
    }
    execvp(argv[0], argv.data());
    return 127;
}

// Adds up the sizes of the regular files anywhere below folder. The check after unpacking compares
// only this total, not the contents.
std::uint64_t BytesBelow(const fs::path& folder) {
    std::uint64_t total = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            total += entry.file_size();
        }
    }
    return total;
}

// The four measured child runs of one round. Ours and Theirs each add the pack and unpack seconds.
struct Round {
    Outcome oursPack, oursUnpack, theirsPack, theirsUnpack;
    double Ours() const { return oursPack.seconds + oursUnpack.seconds; }
    double Theirs() const { return theirsPack.seconds + theirsUnpack.seconds; }
};

// Packs and checks one examinee folder for rounds rounds; prints its figures and verdicts.
void RunMix(FolderMix mix, int rounds, const fs::path& scratch) {
    const fs::path base = scratch / "base";
    // Cleared first so that no files from the previous mix stay behind and change the byte total.
    fs::remove_all(base);
    const std::uint64_t sourceBytes = FillExamineeFolder(base / "exam", mix, kFiles, 100'000'000);
    std::printf("examinee folder (%s mix): %d files, %.1f MB\n", MixName(mix), kFiles,
                static_cast<double>(sourceBytes) / 1e6);

    const std::string password(ArchivePassword);
    const fs::path ours = scratch / "ours.zip";
    const fs::path theirs = scratch / "theirs.zip";
    const fs::path out = scratch / "out";
    std::vector<Round> results;
    std::uint64_t oursSize = 0;
    std::uint64_t theirsSize = 0;
    for (int r = 0; r < rounds; ++r) {
        Round round;
        // Removing the old archive and output makes each round pack afresh, and BytesBelow then
        // counts only this round's unpacking.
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
            std::exit(1);
        }
        oursSize = fs::file_size(ours);

        fs::remove(theirs);
        fs::remove_all(out);
        round.theirsPack = RunInChild([&] {
            // zip runs from base so its stored paths begin with "exam". Its output is timed, but
            // its bytes are not checked.
            return Exec({"zip", "-q", "-r", "-P", password, theirs.string(), "exam"}, base) == 0;
        });
        round.theirsUnpack = RunInChild([&] {
            return Exec({"unzip", "-q", "-P", password, theirs.string(), "-d", out.string()}, scratch) == 0;
        });
        theirsSize = fs::file_size(theirs);
        fs::remove_all(out);
        results.push_back(round);
        std::printf(
            "  round %d: ours %.2f s (pack %.2f, unpack %.2f), zip/unzip %.2f s (pack %.2f, unpack %.2f)\n",
            r + 1, round.Ours(), round.oursPack.seconds, round.oursUnpack.seconds, round.Theirs(),
            round.theirsPack.seconds, round.theirsUnpack.seconds);
    }

    // Rounds are ordered by our total, and the middle one is taken: index 1 of 3, or the upper
    // middle of an even count. Their median comes from their own sorted times, so it can belong to
    // a different round.
    std::sort(results.begin(), results.end(),
              [](const Round& a, const Round& b) { return a.Ours() < b.Ours(); });
    const Round& median = results[results.size() / 2];
    std::vector<double> theirTimes;
    for (const Round& round : results) {
        theirTimes.push_back(round.Theirs());
    }
    std::sort(theirTimes.begin(), theirTimes.end());
    const double theirsMedian = theirTimes[theirTimes.size() / 2];
    // Memory is the worst of all our pack and unpack runs across every round, not the median
    // round.
    long peakKb = 0;
    for (const Round& round : results) {
        peakKb = std::max({peakKb, round.oursPack.peakKb, round.oursUnpack.peakKb});
    }
    // For example, ours 2.4 s against theirs 2.0 s gives 1.20, which still counts as met.
    const double ratio = median.Ours() / theirsMedian;
    std::printf("  archive size: ours %.1f MB, zip %.1f MB\n", static_cast<double>(oursSize) / 1e6,
                static_cast<double>(theirsSize) / 1e6);
    std::printf(
        "  median pack+verify (%s): ours %.2f s, zip/unzip %.2f s, ratio ours/theirs %.2f (goal <= 1.20: "
        "%s)\n",
        MixName(mix), median.Ours(), theirsMedian, ratio, ratio <= 1.2 ? "met" : "missed");
    // ru_maxrss is in kilobytes here, so the goal is 64 × 1024 = 65,536 KB.
    std::printf("  peak resident memory of our packing and unpacking processes: %.1f MB (goal < 64 MB: %s)\n",
                static_cast<double>(peakKb) / 1024, peakKb < 64 * 1024 ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
    // A count that is missing a number or below one becomes one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::string pattern = (fs::temp_directory_path() / "vantrel-archive-bench-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's own
    // writable buffer.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path scratch = pattern;
    for (const FolderMix mix : {FolderMix::Examinee, FolderMix::RandomHalf}) {
        RunMix(mix, rounds, scratch);
    }
    fs::remove_all(scratch);
    rusage self{};
    // RUSAGE_SELF covers only this parent process; each child's peak was already taken by wait4 in
    // RunInChild.
    getrusage(RUSAGE_SELF, &self);
    std::printf("the bench process that forks them peaks at %.1f MB\n",
                static_cast<double>(self.ru_maxrss) / 1024);
    return 0;
}
