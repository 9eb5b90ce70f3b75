// SPDX-License-Identifier: AGPL-3.0-or-later
// Cost of one password log record against the size of the log already on disk: the XML log is
// appended in place, so a record costs the same with ten records before it as with 20,000.

#include "PasswordLog.h"
#include "core/batch/BatchContext.h"
#include "core/logs/ProcessingLog.h"
#include "core/settings/JobSettings.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace tessaril;

void BM_AppendRecord(benchmark::State& state, const char* name) {
    char folder[] = "/tmp/tessaril-bench-XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    JobSettings settings;
    settings.PasswordFile = std::string(folder) + "/" + name;
    settings.AppendPasswords = false;
    std::string message;
    ProcessingLog log;
    BatchContext batch(settings, log);
    if (!OpenPasswordLog(batch, message)) {
        state.SkipWithError("cannot open the log");
        return;
    }
    PasswordLogWriter& writer = *batch.PasswordLogStream;
    std::vector<PasswordRecord> earlier;
    for (int64_t i = 0; i < state.range(0); ++i) {
        earlier.push_back({PasswordLogTimeStamp(),
                           "/out/secured/Report-" + std::to_string(i) + ".pdf", "6142Tmob",
                           "R7ZD46wN"});
    }
    std::vector<PasswordRecordPlace> places;
    writer.AppendHeld(earlier, places, message);
    writer.Release();
    // One record committed as a group of one: written, synced and released.
    for (auto _ : state) {
        const bool written = writer.AppendHeld(
            {{PasswordLogTimeStamp(), "/out/secured/Report.pdf", "6142Tmob", "R7ZD46wN"}}, places,
            message);
        writer.Release();
        if (!written) {
            state.SkipWithError("append failed");
            break;
        }
    }
    ClosePasswordLog(batch);
    std::filesystem::remove_all(folder);
}

BENCHMARK_CAPTURE(BM_AppendRecord, xml, "Passwords.xml")->Arg(10)->Arg(20000);
BENCHMARK_CAPTURE(BM_AppendRecord, csv, "Passwords.csv")->Arg(10)->Arg(20000);

} // namespace

BENCHMARK_MAIN();
