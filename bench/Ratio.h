#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace vemo::bench {

// A against its baseline B in one run: each iteration times a batch of A
// and a batch of B, in turns, so that both see the same machine. Reports
// both per call and their ratio A / B.
template <class A, class B> inline void Ratio(benchmark::State& state, A a, B b, int batch = 64) {
    using Clock = std::chrono::steady_clock;
    const int Batch = batch;
    Clock::duration timeA{}, timeB{};
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int k = 0; k < Batch; ++k)
            a();
        const auto middle = Clock::now();
        for (int k = 0; k < Batch; ++k)
            b();
        timeB += Clock::now() - middle;
        timeA += middle - start;
    }
    const double calls = static_cast<double>(state.iterations()) * Batch;
    state.counters["A_ns"] = std::chrono::duration<double, std::nano>(timeA).count() / calls;
    state.counters["B_ns"] = std::chrono::duration<double, std::nano>(timeB).count() / calls;
    state.counters["ratio"] = std::chrono::duration<double>(timeA) / std::chrono::duration<double>(timeB);
}

} // namespace vemo::bench
