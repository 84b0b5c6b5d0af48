// Actions per second: a loop-heavy script, and property access over 100 clips.
#include <benchmark/benchmark.h>

#include "assembler.h"
#include "fake_host.h"
#include "player/avm1/vm.h"

namespace {

// for (i = 0; i < 20000; i++) sum += i * 2 % 7;   with registers, as compilers emit it
const char* const kLoop = R"(
    push 0
    storeregister 1
    pop
    push 0
    storeregister 2
    pop
loop:
    push r:1 20000
    less2
    not
    if done
    push r:2 r:1 2
    multiply
    push 7
    modulo
    add2
    storeregister 2
    pop
    push r:1
    increment
    storeregister 1
    pop
    jump loop
done:
    push "sum" r:2
    setvariable
)";

// Moves each of 100 clips by name: clip_i._x += 1; clip_i._rotation = clip_i._x
const char* const kClips = R"(
    push 0
    storeregister 1
    pop
loop:
    push r:1 100
    less2
    not
    if done
    push "clip" r:1
    add2
    getvariable
    storeregister 2
    push "_x" r:2 "_x"
    getmember
    increment
    setmember
    push r:2 "_rotation" r:2 "_x"
    getmember
    setmember
    push r:1
    increment
    storeregister 1
    pop
    jump loop
done:
)";

// Builds a host with `clips` children named clip0 onward, assembles the script once, and reruns it
// on the root for every timed iteration.
void Run(benchmark::State& state, const char* source, int clips) {
    avm1test::FakeHost host;
    for (int i = 0; i < clips; ++i) host.NewClip(host.root, "clip" + std::to_string(i), i + 1);
    avm1::Options options;
    options.actionBudget = 10000000;
    avm1::Vm vm(host, options);
    // The host gets the VM only after construction, because the VM takes the host in its
    // constructor.
    host.vm = &vm;
    const auto code = std::make_shared<const std::vector<std::uint8_t>>(avm1asm::Assemble(source));
    const auto root = avm1test::FakeHost::H(host.root);
    std::uint64_t actions = 0;
    for (auto _ : state) {
        // Counting the difference per iteration keeps actions run outside the timed loop out of
        // the total.
        const std::uint64_t before = vm.ActionsExecuted();
        if (vm.RunActions(root, code, 6) != avm1::RunResult::Ok) state.SkipWithError("script did not finish");
        actions += vm.ActionsExecuted() - before;
    }
    // kIsRate divides the summed action count by the elapsed time, giving actions per second.
    state.counters["actions/s"] = benchmark::Counter(static_cast<double>(actions), benchmark::Counter::kIsRate);
}

void BM_LoopScript(benchmark::State& state) { Run(state, kLoop, 0); }
// 100 clips match the loop bound in kClips, so every name from clip0 to clip99 resolves.
void BM_ClipProperties100(benchmark::State& state) { Run(state, kClips, 100); }

BENCHMARK(BM_LoopScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipProperties100)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
