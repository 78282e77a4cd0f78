// Time to write the property mark into one document of each kind (parse, rewrite, sync, rename), as
// paper assembly does for every material document before the examinee starts. Goal: under 50 ms of
// wall time per document, so that a paper's documents add well under a second to its assembly.
//
// Usage: document_marks_bench [Google Benchmark options]

#include <benchmark/benchmark.h>

#include "marks/file_comments.h"
#include "platform/document_properties.h"
#include "support/office_documents.h"
#include "support/temp_dir.h"

namespace {

using vantrel::test::TempDir;

void Mark(benchmark::State& state, const char* name, void (*make)(const std::filesystem::path&)) {
    TempDir dir;
    make(dir / name);
    vantrel::platform::OfficeDocumentProperties properties;
    const std::string mark = vantrel::marks::strtoNonvisible("20231234567890");
    for (auto _ : state) {
        properties.WriteSummary(dir / name, mark, mark);  // raises, and ends the run, on failure
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(dir / name));
    state.counters["goal_ms"] = 50;
}

void BM_CompoundDocument(benchmark::State& state) {
    Mark(state, "paper.doc",
         [](const std::filesystem::path& f) { vantrel::test::WriteCompoundDocument(f, 936); });
}
void BM_WordPackage(benchmark::State& state) {
    Mark(state, "paper.docx",
         [](const std::filesystem::path& f) { vantrel::test::WriteWordPackage(f, true); });
}
void BM_TextDocument(benchmark::State& state) {
    Mark(state, "paper.odt",
         [](const std::filesystem::path& f) { vantrel::test::WriteTextDocument(f, true); });
}

BENCHMARK(BM_CompoundDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordPackage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextDocument)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
