// A machine on a fake timeline, fed with assembled text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler.h"
#include "fake_host.h"
#include "player/avm1/vm.h"

namespace avm1test {

inline avm1::Options OptionsFor(int version) {
    avm1::Options o;
    o.swfVersion = version;
    return o;
}

struct Machine {
    explicit Machine(int version = 6, avm1::Options options = {}) : vm(host, With(options, version)), version_(version) {
        host.vm = &vm;
    }
    static avm1::Options With(avm1::Options o, int version) {
        o.swfVersion = version;
        return o;
    }
    avm1::RunResult Run(const std::string& source, FakeClip* clip = nullptr) {
        return vm.RunActions(FakeHost::H(clip ? clip : host.root), avm1asm::Assemble(source), version_);
    }
    // Every trace line so far, joined with '\n'.
    std::string Traces() const {
        std::string out;
        for (std::size_t i = 0; i < host.traces.size(); ++i) out += (i ? "\n" : "") + host.traces[i];
        return out;
    }
    FakeHost host;
    avm1::Vm vm;
    int version_;
};

// One script per case; the trace lines are what the case shows.
struct Case {
    const char* name;
    int version;
    const char* source;
    const char* traces;
};

inline void RunCases(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        Machine m(c->version);
        const avm1::RunResult r = m.Run(c->source);
        EXPECT_EQ(r, avm1::RunResult::Ok) << c->name;
        EXPECT_EQ(m.Traces(), c->traces) << c->name << " (version " << c->version << ")";
    }
}

}  // namespace avm1test
