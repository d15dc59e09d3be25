// ContractDues evaluations per second over a mix of contracts like a shop's
// register: mostly active and closed contracts, some defaulted and drafts,
// every way of charging, partial payments and carried charges.
// Also checks that the evaluation allocates nothing.

#include "money/ChargeRules.h"
#include "money/ContractDues.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace {
std::atomic<long> gAllocations{0};
}

// Replaces the global operator new for the whole program, so library code is counted as well. The
// array form forwards here by default; a direct malloc does not pass through.
void* operator new(std::size_t n)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // A request for 0 bytes must still give a usable pointer, while malloc(0) may return null.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both forms must release it with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A fixed day keeps the terms and overdue days the same whenever the benchmark is run.
const QDate kToday(2024, 6, 15);

std::vector<TContract> MakeContracts(int count)
{
    // The fixed seed repeats the same contracts on each run of a build. All values come from one
    // sequence, so adding or moving a pick changes everything drawn after it.
    std::mt19937 rng(20240615);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // 30 stands three times among the seven, so it is drawn in 3 of 7 cases on average.
    const int terms[] = {7, 14, 30, 30, 30, 60, 90};
    std::vector<TContract> v;
    v.reserve(count);
    for (int i = 0; i < count; ++i) {
        TContract c;
        c.ID = i + 1;
        c.CONTRACT_NO = i + 1;
        const int s = pick(0, 99);
        // Out of 100: 45 get status 2, 40 get 3, 10 get 4 and 5 get 1. An s of 90, for example,
        // gives 4.
        c.STATUS = s < 45 ? 2 : s < 85 ? 3 : s < 95 ? 4 : 1;
        // Open contracts are recent; closed ones reach back two years.
        const QDate signedOn = kToday.addDays(-(s < 45 || s >= 95 ? pick(0, 150) : pick(0, 720)));
        c.CONTRACT_TIME = QDateTime(signedOn, QTime(10, 0));
        c.CONTRACT_DATE = signedOn;
        c.CONTRACT_TERM = terms[pick(0, 6)];
        c.OWN_AFTER_DAYS = pick(0, 1) ? 7 : 30;
        c.LOAN = 20.0 * pick(1, 250);
        c.ACTIVE_AMOUNT = *c.LOAN;
        c.ACTIVE_AMOUNT_DATE = signedOn;
        // On average one contract in ten.
        if (pick(0, 9) == 0) {  // a partial payment
            c.ACTIVE_AMOUNT = *c.LOAN - 10.0 * pick(1, 5);
            c.ACTIVE_AMOUNT_DATE = signedOn.addDays(pick(1, 20));
            c.PAID_BEFORE_TERM = *c.LOAN - *c.ACTIVE_AMOUNT;
            c.PAY_BEFORE_TERM_INTEREST = 0.01 * pick(100, 5000);
            c.PAID_BEFORE_TERM_DATE = c.ACTIVE_AMOUNT_DATE;
            c.OVERDUE_INTEREST = pick(0, 1) ? 0.0 : 0.01 * pick(1, 3000);
        } else {
            c.OVERDUE_INTEREST = 0.0;
        }
        c.OVERPAID_INTEREST = 0.0;
        // Rates a shop would use for each way of charging.
        c.INTEREST_TYPE = pick(0, 5);
        switch (*c.INTEREST_TYPE) {
        case 0: c.INTEREST = 0.5 * pick(10, 30); break;   // 5-15 % per term
        case 1: c.INTEREST = 0.5 * pick(6, 20); break;    // 3-10 % a month
        case 2: c.INTEREST = 0.05 * pick(2, 10); break;   // 0.1-0.5 % a day
        case 3: c.INTEREST = 0.5 * pick(10, 30); break;   // 5-15 % per term, compound
        case 4: c.INTEREST = 0.5 * pick(1, 6); break;     // 0.5-3 leva a day
        default: c.INTEREST = 5.0 * pick(1, 10); break;   // 5-50 leva once
        }
        c.MIN_INTEREST = 2.0;
        c.INTEREST2 = 0.05 * pick(0, 4);
        c.INTEREST2_TYPE = pick(-1, 2);
        c.MIN_INTEREST2 = 0.0;
        c.INTEREST3 = pick(0, 3) == 0 ? 1.0 : 0.0;
        c.INTEREST3_TYPE = pick(-1, 1);
        c.MIN_INTEREST3 = 0.0;
        c.INTEREST4 = pick(0, 1) ? 0.5 : 0.0;
        c.INTEREST4_TYPE = 2;
        if (*c.STATUS >= 3) {
            const int days = pick(0, 120);
            QDate end = c.ACTIVE_AMOUNT_DATE.addDays(days);
            // No contract ends after kToday: an amount dated 1 June plus 40 days would give 11
            // July, and becomes 15 June.
            if (end > kToday)
                end = kToday;
            c.CONTRACT_END = end;
            c.CONTRACT_PAY_DATE = end;
            if (*c.STATUS == 3 && pick(0, 4) == 0)
                c.PASSED_TO_ID = i + 100000;
        }
        c.IS_ANNEX = pick(0, 5) == 0 ? 1 : 0;
        v.push_back(c);
    }
    return v;
}

// The list is built on the first call and shared from then on. main makes that call before it
// reads the allocation counter, so the building is neither counted nor timed.
const std::vector<TContract>& Contracts()
{
    static const std::vector<TContract> v = MakeContracts(100000);
    return v;
}

// One iteration is one contract. The argument, 0 or 1, becomes the flag in TDuesSettings, so both
// settings are measured.
void BM_ContractDues(benchmark::State& state)
{
    const auto& contracts = Contracts();
    const TDuesSettings settings{state.range(0) != 0};
    TContractDues dues;
    std::size_t i = 0;
    for (auto _ : state) {
        ContractDues(contracts[i], kToday, settings, dues);
        // Keeps the compiler from dropping a call whose result is not used.
        benchmark::DoNotOptimize(dues);
        // Starts again from the first contract after the last, as the library picks the number of
        // iterations.
        if (++i == contracts.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ContractDues)->Arg(0)->Arg(1);

// One iteration is a pass over the whole list, so the time shown is per pass.
void BM_RegisterPass100k(benchmark::State& state)
{
    const auto& contracts = Contracts();
    const TDuesSettings settings{true};
    TContractDues dues;
    for (auto _ : state) {
        double total = 0;
        for (const auto& c : contracts) {
            ContractDues(c, kToday, settings, dues);
            total += dues.SUM_ALL;
        }
        benchmark::DoNotOptimize(total);
    }
    // Multiplied by the list's size, so the rate is in contracts, comparable with BM_ContractDues.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(contracts.size()));
}
BENCHMARK(BM_RegisterPass100k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    const auto& contracts = Contracts();
    TContractDues dues;
    double total = 0;
    // Read after the list and dues exist, so only the loop lies between the two readings.
    const long before = gAllocations.load();
    for (const auto& c : contracts) {
        ContractDues(c, kToday, TDuesSettings{true}, dues);
        total += dues.SUM_ALL;
    }
    // Taken before printf, which may allocate by itself.
    const long allocations = gAllocations.load() - before;
    std::printf("ContractDues over %zu contracts: %ld allocations (sum of SUM_ALL %.2f)\n",
                contracts.size(), allocations, total);
    // Any allocation ends the program with code 1 before a benchmark is run.
    if (allocations != 0)
        return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
