// One running action block or function call (internal to the machine).
#pragma once

#include <vector>

#include "player/avm1/object.h"

namespace avm1 {

struct Ctx {
    int version = 5;
    Code code;
    Pool pool;
    std::vector<Object*> scope;  // activations and captured with-objects, innermost last
    std::vector<Object*> withs;  // with blocks of this block, innermost last
    Object* timeline = nullptr;  // the clip the block runs on (SetTarget("") returns here)
    Object* target = nullptr;    // current target of timeline actions
    bool targetValid = true;
    Value self;
    Object* activation = nullptr;  // DefineLocal's home inside a function
    Object* callee = nullptr;
    Object* home = nullptr;  // the prototype a method was found on, for super
    std::vector<Value> regs;
    std::vector<Value> stack;
    Value ret;

    Value Pop() {
        if (stack.empty()) return Value();
        Value v = std::move(stack.back());
        stack.pop_back();
        return v;
    }
    void Push(Value v) { stack.push_back(std::move(v)); }
};

}  // namespace avm1
