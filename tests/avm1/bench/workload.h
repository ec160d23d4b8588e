// The micro-benchmark's program, one listing for the native run and the
// movie written for the browser run. It is the algorithm of workload.js,
// compiled by hand the way the authoring tool compiled ActionScript 2:
// timeline variables by name, the function with registers.
//
//   var o = {x: 0}; var s = ""; var total = 0;
//   function add(a, b) { return a + b; }
//   for (var i = 0; i < N; i++) {
//     o.x = add(o.x, i & 7);
//     s += "ab";
//     if (s.length > 1000) s = "";
//     total += s.length;
//   }
//   trace(o.x + total);
#pragma once
#include <string>

namespace brelvin::avm1::bench {

constexpr int kIterations = 1000000;

// `iterations` other than kIterations are for profiling runs (the JavaScript
// yardstick's result is for kIterations).
inline std::string workload_listing(int iterations = kIterations) {
  std::string listing = R"(
    constantpool "o" "x" "s" "total" "i" "add" "length"
    push c:0, c:1, 0, 1; initobject; setvariable
    push c:2, ""; setvariable
    push c:3, 0; setvariable
    definefunction2 add regs=3 flags=nothis,noargs,nosuper params=1:a,2:b {
      push r:1, r:2; add2; return
    }
    push c:4, 0; setvariable
    loop:
    push c:4; getvariable; push ITERATIONS; less2; not; if done
    push c:0; getvariable; push c:1
    push c:4; getvariable; push 7; bitand
    push c:0; getvariable; push c:1; getmember
    push 2, c:5; callfunction
    setmember
    push c:2, c:2; getvariable; push "ab"; add2; setvariable
    push c:2; getvariable; push c:6; getmember; push 1000; greater; not; if short
    push c:2, ""; setvariable
    short:
    push c:3, c:3; getvariable; push c:2; getvariable; push c:6; getmember; add2; setvariable
    push c:4, c:4; getvariable; increment; setvariable
    jump loop
    done:
    push c:0; getvariable; push c:1; getmember; push c:3; getvariable; add2; trace
  )";
  listing.replace(listing.find("ITERATIONS"), 10, std::to_string(iterations));
  return listing;
}

}  // namespace brelvin::avm1::bench
