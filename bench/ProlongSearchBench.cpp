// The prolongation dialog's day search on every keystroke: each amount typed
// searches the lazily filled 4000-day table anew. The first keystroke fills
// the table up to the day reached; the later ones reuse it.

#include "money/ContractDues.h"

#include <benchmark/benchmark.h>

namespace {

TProlongationInput Input(int way)
{
    TProlongationInput in;
    in.ACTIVE_AMOUNT_DATE = QDate(2024, 1, 1);
    in.ACTIVE_AMOUNT = 1000;
    in.CONTRACT_TERM = 30;
    in.chargeSlots = {TChargeSlot{10, way, 2}, TChargeSlot{0.1, 2, 0}, TChargeSlot{0, -1, 0}};
    return in;
}

// One keystroke: the search over the whole table (an amount no day reaches).
void BM_DaySearchWholeTable(benchmark::State& state)
{
    TProlongDayTable table(Input(int(state.range(0))));
    table.DaysPaid(1e12);   // filled once, as after the first keystroke
    for (auto _ : state) benchmark::DoNotOptimize(table.DaysPaid(1e12));
}
BENCHMARK(BM_DaySearchWholeTable)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

// The first keystroke of a dialog: the table is filled on the way.
void BM_DaySearchFirstKeystroke(benchmark::State& state)
{
    const TProlongationInput in = Input(int(state.range(0)));
    for (auto _ : state) {
        TProlongDayTable table(in);
        benchmark::DoNotOptimize(table.DaysPaid(1e12));
    }
}
BENCHMARK(BM_DaySearchFirstKeystroke)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
