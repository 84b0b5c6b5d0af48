// libFuzzer target: random action bytes on a small clip tree. First byte picks the
// format version; then the block runs, a frame event fires and the intervals tick.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fake_host.h"
#include "player/avm1/vm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int version = 4 + data[0] % 7;
    avm1test::FakeHost host;
    avm1test::FakeClip* child = host.NewClip(host.root, "a", 1, 4);
    host.NewClip(child, "b", 1, 2);
    avm1::Options options;
    options.swfVersion = version;
    options.actionBudget = 20000;
    options.maxRecursion = 64;
    options.memoryBudget = 8u << 20;
    avm1::Vm vm(host, options);
    host.vm = &vm;
    const std::span<const std::uint8_t> actions(data + 1, size - 1);
    host.frameScripts[2] = std::vector<std::uint8_t>(actions.begin(), actions.end());
    vm.RunActions(avm1test::FakeHost::H(host.root), actions, version);
    vm.RunActions(avm1test::FakeHost::H(child), actions, version);
    vm.FireClipEvent(avm1test::FakeHost::H(child), avm1::ClipEvent::EnterFrame);
    host.time += 1000;
    vm.TickIntervals();
    vm.CollectGarbage();
    return 0;
}
