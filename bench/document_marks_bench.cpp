// Time to write the property mark into one material document (parse, rewrite, sync, rename), as paper
// assembly does for every material document before the examinee starts. The documents are of the size
// examinees get (a few megabytes: a long text and a picture) and of the shapes other programs write: a
// compound .doc, and .docx/.odt packages written by Python's zipfile with the summary part first, last or
// absent. Every run marks the document as it was written (a fresh copy; the copy is not timed).
// Goal: under 50 ms of wall time per document, so that a paper's documents add well under a
// second to its assembly.
//
// Usage: document_marks_bench [Google Benchmark options]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "marks/file_comments.h"
#include "platform/document_properties.h"
#include "support/office_documents.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using vantrel::test::TempDir;

constexpr double GoalMs = 50;

std::map<std::string, double> medianMs;
std::map<std::string, double> sizeMb;

void Mark(benchmark::State& state, const fs::path& original) {
    TempDir dir;
    const fs::path file = dir.path() / original.filename();
    vantrel::platform::OfficeDocumentProperties properties;
    const std::string mark = vantrel::marks::strtoNonvisible("20231234567890");
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(original, file, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        properties.WriteSummary(file, mark, mark);  // raises, and ends the run, on failure
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(original)) / 1e6;
}

// Keeps the wall time of each document for the verdict: the mean of its iterations, or the median of the
// repetitions when --benchmark_repetitions asks for several.
class VerdictReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
                medianMs[run.run_name.function_name] = run.GetAdjustedRealTime();  // every run is in ms
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    TempDir documents;
    const fs::path foreign = documents / "foreign";
    fs::create_directories(foreign);
    vantrel::test::WriteForeignPackages(foreign);
    for (const char* unused :
         {"crlf-no-core.docx", "other-prefixes.docx", "empty-core.docx", "no-meta.ods", "no-core.xlsx"}) {
        fs::remove(foreign / unused);
    }
    vantrel::test::GrowPackages(foreign, 4000, 3u << 20);  // about 2 MB of text and a 3 MB picture each
    vantrel::test::WriteCompoundDocument(foreign / "paper.doc", 936, "试卷说明", 5u << 20);

    for (const fs::directory_entry& entry : fs::directory_iterator(foreign)) {
        const fs::path path = entry.path();
        const std::string name = path.filename().string();
        sizeMb[name] = static_cast<double>(entry.file_size()) / 1e6;
        benchmark::RegisterBenchmark(name.c_str(), [path](benchmark::State& state) { Mark(state, path); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    VerdictReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool met = !medianMs.empty();
    for (const auto& [name, ms] : medianMs) {
        std::printf("%-22s %5.1f MB  %7.1f ms  (goal < %.0f ms: %s)\n", name.c_str(), sizeMb[name], ms,
                    GoalMs, ms < GoalMs ? "met" : "missed");
        met = met && ms < GoalMs;
    }
    std::printf("goal: every document marked in under %.0f ms of wall time: %s\n", GoalMs,
                met ? "met" : "missed");
    return 0;
}
