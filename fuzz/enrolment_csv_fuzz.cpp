// Enrolment lists exported by spreadsheet programs: read or refused, never more.
#include <cstddef>
#include <cstdint>

#include "fuzz_sandbox.h"
#include "prepare/enrolment_csv.h"
#include "prepare/paper_source.h"

// Every examinee that is read must carry both a ticket number and a name; PrepareError is the only
// refusal caught, so any other exception escapes and libFuzzer reports the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        for (const auto& examinee :
             vantrel::prepare::ParseEnrolmentCsv(vantrel::fuzz::AsText(data, size), "list.csv")) {
            if (examinee.ticket.empty() || examinee.name.empty()) {
                vantrel::fuzz::Fail("an examinee without a ticket number or name was read");
            }
        }
    } catch (const vantrel::prepare::PrepareError&) {
    }
    return 0;
}
