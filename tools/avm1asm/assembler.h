// Text mnemonics to action bytes, so test movies stay readable.
//
//   ; comment             label:               constants "a" "b"
//   push "text" 12 1.5 f:1.5 true false null undefined r:1 c:0
//   getvariable, add2, ... (every action without operands by its name)
//   gotoframe 3   gotolabel "x"   gotoframe2 play [bias 2]   settarget "/a"
//   geturl "url" "target"   geturl2 [get|post] [loadtarget] [loadvars]
//   waitforframe 5 1   waitforframe2 1   storeregister 1   jump label   if label
//   function name a b {  ...  }
//   function2 name regs 3 flags preloadthis,suppressarguments r:1=a b {  ...  }
//   with {  ...  }
//   try e {  ...  } catch {  ...  } finally {  ...  }        (try r:1 { ... } for a register)
//   raw 0x96 0x02 0x00 ...     end
// An End action is appended unless `noend` appears on a line of its own.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace avm1asm {

class AsmError : public std::runtime_error {
public:
    AsmError(int line, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

std::vector<std::uint8_t> Assemble(std::string_view source);

}  // namespace avm1asm
