// The office's start-up, and 10,000 rows of 10 Cyrillic cells written and read back through
// the workbook component, one call a cell against array calls; saving them, with and without
// opening the written file again to check its column 1.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANT_TESTS=OFF
//   cmake --build build/bench --target workbook_bench
//   build/bench/bench/workbook/workbook_bench --benchmark_counters_tabular=true

#include "platform/workbook/CalcOffice.h"
#include "platform/workbook/SpreadsheetApplication.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace velmorant {
namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 10;

std::vector<std::vector<std::string>> Table() {
    std::vector<std::vector<std::string>> rows;
    for (int row = 1; row <= kRows; ++row) {
        std::vector<std::string> cells;
        for (int column = 1; column <= kColumns; ++column) {
            cells.push_back("Иванов Пётр Сергеевич, г. Москва, строка " + std::to_string(row) +
                            ", поле " + std::to_string(column));
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

void SetCellCounters(benchmark::State& state) {
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(kRows) * kColumns,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// A fresh office each time: fresh private profile, start (with the restart soffice asks for
// after making a profile), pipe connection, first empty workbook.
void BM_OfficeStartup(benchmark::State& state) {
    for (auto _ : state) {
        CalcOffice office;
        SpreadsheetApplication excel(office);
        excel.Workbooks().Add();
        excel.Quit();
    }
}
BENCHMARK(BM_OfficeStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WritePerCell(benchmark::State& state) {
    const auto table = Table();
    CalcOffice office;
    SpreadsheetApplication excel(office);
    for (auto _ : state) {
        state.PauseTiming();
        excel.Workbooks().Add();
        Worksheet sheet = excel.ActiveSheet();
        state.ResumeTiming();
        for (int row = 1; row <= kRows; ++row) {
            for (int column = 1; column <= kColumns; ++column) {
                sheet.cells(row, column, table[row - 1][column - 1]);
            }
        }
        state.PauseTiming();
        if (sheet.GetRows(1, 1, kRows, kColumns) != table) {
            state.SkipWithError("cells read back differ");
        }
        excel.Quit();
        state.ResumeTiming();
    }
    SetCellCounters(state);
}
BENCHMARK(BM_WritePerCell)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ReadPerCell(benchmark::State& state) {
    const auto table = Table();
    CalcOffice office;
    SpreadsheetApplication excel(office);
    excel.Workbooks().Add();
    Worksheet sheet = excel.ActiveSheet();
    sheet.PutRows(1, 1, table);
    for (auto _ : state) {
        bool same = true;
        for (int row = 1; row <= kRows; ++row) {
            for (int column = 1; column <= kColumns; ++column) {
                same = same && sheet.cells(row, column) == table[row - 1][column - 1];
            }
        }
        if (!same) {
            state.SkipWithError("cells read back differ");
        }
    }
    SetCellCounters(state);
}
BENCHMARK(BM_ReadPerCell)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_WriteArray(benchmark::State& state) {
    const auto table = Table();
    CalcOffice office;
    SpreadsheetApplication excel(office);
    for (auto _ : state) {
        state.PauseTiming();
        excel.Workbooks().Add();
        Worksheet sheet = excel.ActiveSheet();
        state.ResumeTiming();
        sheet.PutRows(1, 1, table);
        state.PauseTiming();
        if (sheet.cells(kRows, kColumns) != table.back().back()) {
            state.SkipWithError("last cell differs");
        }
        excel.Quit();
        state.ResumeTiming();
    }
    SetCellCounters(state);
}
BENCHMARK(BM_WriteArray)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ReadArray(benchmark::State& state) {
    const auto table = Table();
    CalcOffice office;
    SpreadsheetApplication excel(office);
    excel.Workbooks().Add();
    Worksheet sheet = excel.ActiveSheet();
    sheet.PutRows(1, 1, table);
    for (auto _ : state) {
        if (sheet.GetRows(1, 1, kRows, kColumns) != table) {
            state.SkipWithError("cells read back differ");
        }
    }
    SetCellCounters(state);
}
BENCHMARK(BM_ReadArray)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// How the processing run counts the filled rows of column 1.
void BM_ColumnRun(benchmark::State& state) {
    const auto table = Table();
    CalcOffice office;
    SpreadsheetApplication excel(office);
    excel.Workbooks().Add();
    Worksheet sheet = excel.ActiveSheet();
    sheet.PutRows(1, 1, table);
    for (auto _ : state) {
        if (sheet.ColumnRun(1).size() != static_cast<std::size_t>(kRows)) {
            state.SkipWithError("run length differs");
        }
    }
    state.counters["rows/s"] =
        benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ColumnRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Saving the 10,000 rows as .xlsx as the processing run saves them: with the check, the file
// written is opened again and column 1 of every row compared before it replaces the old one.
void BM_SaveRows(benchmark::State& state) {
    const bool checked = state.range(0) != 0;
    const auto table = Table();
    std::vector<SavedCell> mustHold;
    for (int row = 1; row <= kRows; ++row) {
        mustHold.push_back({row, 1, table[static_cast<std::size_t>(row - 1)][0]});
    }
    std::string folder = std::filesystem::temp_directory_path() / "velmorant-save-bench-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string path = folder + "/rows.xlsx";
    CalcOffice office;
    SpreadsheetApplication excel(office);
    for (auto _ : state) {
        state.PauseTiming();
        Workbook workbook = excel.Workbooks().Add();
        excel.ActiveSheet().PutRows(1, 1, table);
        state.ResumeTiming();
        workbook.close(true, path, checked ? mustHold : std::vector<SavedCell>{});
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveRows)
    ->ArgName("checked")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace
} // namespace velmorant
