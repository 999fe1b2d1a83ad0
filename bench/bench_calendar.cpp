// Conversions on shuffled inputs over the whole range: the table-driven engine beside the plain walk.
#include "calendar/PlainLunar.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using namespace memvela;

// Every day from 1900-01-31 through 2100-12-31, each exactly once, shuffled with a fixed seed so
// every run and both engines see one order and consecutive calls rarely convert neighbouring days.
std::vector<Date> ShuffledDays()
{
    std::vector<Date> days;
    for (Date d = *MakeDate(1900, 1, 31); d <= *MakeDate(2100, 12, 31); d = AddDays(d, 1))
        days.push_back(d);
    std::shuffle(days.begin(), days.end(), std::mt19937(42));
    return days;
}

struct Triple {
    int16_t y, m, d;
};

// 201 years × 12 months × 30 days gives 72,360 triples, shuffled with seed 7; day 30 is asked for
// in every month whether or not that lunar month has one, and a triple carries no leap-month flag.
std::vector<Triple> ShuffledTriples()
{
    std::vector<Triple> triples;
    for (int y = 1900; y <= 2100; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= 30; ++d)
                triples.push_back({int16_t(y), int16_t(m), int16_t(d)});
    std::shuffle(triples.begin(), triples.end(), std::mt19937(7));
    return triples;
}

void LunarDate_Table(benchmark::State& state)
{
    const auto days = ShuffledDays();
    const clsLunar& lunar = clsLunar::Shared();
    size_t i = 0;
    // The index wraps with the modulo, so the loop may run more iterations than there are inputs;
    // DoNotOptimize keeps each result so the call is not dropped.
    for (auto _ : state) {
        benchmark::DoNotOptimize(lunar.GetTheLunarDate(days[i]));
        i = (i + 1) % days.size();
    }
}

void LunarDate_Plain(benchmark::State& state)
{
    const auto days = ShuffledDays();
    const clsLunar& lunar = clsLunar::Shared();
    size_t i = 0;
    for (auto _ : state) {
        // Same days, same order and same shared object as the table run, so the two timings differ
        // only in the conversion path.
        benchmark::DoNotOptimize(plain::GetTheLunarDate(lunar, days[i]));
        i = (i + 1) % days.size();
    }
}

void GregorianDate_Table(benchmark::State& state)
{
    const auto triples = ShuffledTriples();
    const clsLunar& lunar = clsLunar::Shared();
    size_t i = 0;
    for (auto _ : state) {
        const Triple& t = triples[i];
        benchmark::DoNotOptimize(lunar.GetTheGLDate(t.y, t.m, t.d));
        i = (i + 1) % triples.size();
    }
}

void GregorianDate_Plain(benchmark::State& state)
{
    const auto triples = ShuffledTriples();
    const clsLunar& lunar = clsLunar::Shared();
    size_t i = 0;
    for (auto _ : state) {
        const Triple& t = triples[i];
        benchmark::DoNotOptimize(plain::GetTheGLDate(lunar, t.y, t.m, t.d));
        i = (i + 1) % triples.size();
    }
}

BENCHMARK(LunarDate_Table);
BENCHMARK(LunarDate_Plain);
BENCHMARK(GregorianDate_Table);
BENCHMARK(GregorianDate_Plain);

} // namespace

BENCHMARK_MAIN();
