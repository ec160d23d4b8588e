// The language's behaviour, case by case, as a movie would observe it
// through trace. Each case is a listing, the SWF version it runs as, and the
// lines it must trace.
#include <gtest/gtest.h>

#include "script_runner.h"

namespace brelvin::avm1::test {
namespace {

// One row of the table below. It is a plain aggregate, so the order of its fields is the order of
// the values in each row's braces. The pointers refer to string literals, which live as long as
// the program, so a row can be copied freely and nothing has to be released.
struct Case {
  // Becomes the last part of the test's name in both tests. GoogleTest takes only letters, digits
  // and underscores there, and refuses an empty name or one that two rows share, so a new row
  // needs a name of its own in that form. A null pointer would break the conversion to
  // std::string.
  const char* name;
  // Reaches the machine as Options::swf_version and decides which rules apply, so one listing may
  // stand in two rows with different results. Adding "a" and undefined traces "a" in 6 but
  // "aundefined" in 7. A variable set as Foo is found as foo in 6 and not in 7. stringlength of
  // "日本語" is 9 in 5, where it counts three UTF-8 bytes for each of the three characters, and 3 in
  // 6. Changing a row's version therefore changes what it tests.
  int version;
  // Assembler text for a stack machine; the last value pushed is on top. A call takes its
  // arguments last to first, then their count, then the name: push "c", "b", "a", 3, "f" calls f
  // with "a", "b", "c", so arguments[1] is "b". A method call puts the object between count and
  // method name: 16, 1, 255, "toString" is 255 in base 16, "ff". Rows use raw literals, so a
  // backslash before a quote reaches the assembler unchanged, and the text must not contain a
  // closing parenthesis directly followed by a quote.
  const char* listing;
  // The traces in the order they happen, with a newline between two of them and none after the
  // last. Order is part of the test: return_from_catch_runs_finally expects "finally" before
  // "caught x", because the caller traces the returned value only once the finally block is done.
  // A run without traces and a run with one empty trace both join to empty text, so an empty
  // expectation could not tell them apart.
  const char* expected;
};

const Case kCases[] = {
    // --- conversions that changed between versions
    {"undefined_to_string_v6", 6, R"(push "a", undefined; add2; trace)", "a"},
    {"undefined_to_string_v7", 7, R"(push "a", undefined; add2; trace)", "aundefined"},
    {"undefined_to_number_v6", 6, R"(push undefined, 1; add2; trace)", "1"},
    {"undefined_to_number_v7", 7, R"(push undefined, 1; add2; trace)", "NaN"},
    {"string_truth_v6", 6, R"(push "abc"; not; not; trace; push "2"; not; not; trace)", "false\ntrue"},
    {"string_truth_v7", 7, R"(push "abc"; not; not; trace; push ""; not; not; trace)", "true\nfalse"},
    {"swf4_text_is_zero", 4, R"(push "abc", 2; add; trace)", "2"},
    {"swf5_text_is_nan", 5, R"(push "abc", 2; add; trace)", "NaN"},
    {"swf4_divide_by_zero", 4, R"(push 1, 0; divide; trace)", "#ERROR#"},
    {"swf5_divide_by_zero", 5, R"(push 1, 0; divide; trace; push -1, 0; divide; trace)", "Infinity\n-Infinity"},
    {"swf4_booleans_are_numbers", 4, R"(push 1, 1; equals; trace; push 2, 1; less; trace)", "1\n0"},
    {"swf5_booleans", 5, R"(push 1, 1; equals; trace)", "true"},
    {"hex_text", 7, R"(push "0x1F"; tonumber; trace; push " 12 "; tonumber; trace)", "31\n12"},
    {"number_text", 7,
     R"(push 0.1, 0.2; add2; trace; push 1, 3; divide; trace; push 1e21; trace
        push 0.000001; trace; push 123456789; trace; push -0.5; trace; push 1e15; trace)",
     "0.3\n0.333333333333333\n1e+21\n1e-6\n123456789\n-0.5\n1e+15"},
    {"number_radix", 7, R"(push 16, 1, 255; push "toString"; callmethod; trace
        push 2, 1, -5; push "toString"; callmethod; trace)", "ff\n-101"},
    {"to_integer", 5, R"(push -3.7; tointeger; trace; push "x"; tointeger; trace)", "-3\n0"},
    {"bit_ops", 7, R"(push 5, 3; bitand; trace; push -1, 28; biturshift; trace
        push 1, 31; bitlshift; trace; push -16, 2; bitrshift; trace)", "1\n15\n-2147483648\n-4"},
    // Integers at and past the edges of 32 bits, as the bit actions and
    // number text see them.
    {"int32_edges", 7, R"(push -2147483649, 0; bitor; trace; push 2147483648, 0; bitor; trace
        push -1.5, 0; bitor; trace; push 4294967295.5, 0; bitor; trace; push 4294967296, 5; bitxor; trace)",
     "2147483647\n-2147483648\n-1\n-1\n5"},
    {"integer_text", 7, R"(push -42; trace; push 2147483648; trace; push -2147483649; trace
        push 999999999999999; trace; push -999999999999999; trace; push -0.0; trace)",
     "-42\n2147483648\n-2147483649\n999999999999999\n-999999999999999\n0"},
    // --- typeof
    {"typeof", 7,
     R"(push 1; typeof; trace; push "a"; typeof; trace; push true; typeof; trace
        push undefined; typeof; trace; push null; typeof; trace; push 0; initobject; typeof; trace
        definefunction "" {
        }
        typeof; trace)",
     "number\nstring\nboolean\nundefined\nnull\nobject\nfunction"},
    // --- equality, old and new
    {"equality_ecma", 7,
     R"(push "1", 1; equals2; trace; push null, undefined; equals2; trace; push "1", 1; strictequals; trace
        push NaN, NaN; equals2; trace; push true, 1; equals2; trace; push null, 0; equals2; trace)",
     "true\ntrue\nfalse\nfalse\ntrue\nfalse"},
    {"equality_old", 5, R"(push "10", 10; equals; trace; push "abc", 0; equals; trace)", "true\nfalse"},
    {"equality_old_swf4", 4, R"(push "abc", 0; equals; trace)", "1"},
    {"object_identity", 7,
     R"(push "a", 0; initobject; setvariable; push "a"; getvariable; push "a"; getvariable; equals2; trace
        push "a"; getvariable; push 0; initobject; equals2; trace)", "true\nfalse"},
    {"comparisons", 7,
     R"(push "b", "a"; less2; trace; push "10", "9"; less2; trace; push 10, "9"; less2; trace
        push NaN, 1; less2; trace; push 2, 1; greater; trace; push "b", "a"; stringgreater; trace)",
     "false\ntrue\nfalse\nundefined\ntrue\ntrue"},
    // --- strings, bytes and characters
    {"string_methods", 7,
     R"(push "s", "Hello, World"; setvariable
        push 5, 0, 2, "s"; getvariable; push "substr"; callmethod; trace
        push "o", 1, "s"; getvariable; push "indexOf"; callmethod; trace
        push "o", 1, "s"; getvariable; push "lastIndexOf"; callmethod; trace
        push ", ", 1, "s"; getvariable; push "split"; callmethod; push "length"; getmember; trace
        push 0, "s"; getvariable; push "toUpperCase"; callmethod; trace
        push -3, 1, "abcdef"; push "slice"; callmethod; trace
        push 1, 4, 2, "abcdef"; push "substring"; callmethod; trace
        push 2, 1, "abc"; push "charAt"; callmethod; trace)",
     "Hello\n4\n8\n2\nHELLO, WORLD\ndef\nbcd\nc"},
    {"multibyte_v6", 6,
     R"(push "日本語"; stringlength; trace; push "日本語"; mbstringlength; trace
        push "日本語", 2, 1; mbstringextract; trace; push 0, 1, "é"; push "charCodeAt"; callmethod; trace
        push 26412; mbasciitochar; trace; push "日本語"; push "length"; getmember; trace)",
     "3\n3\n本\n233\n本\n3"},
    {"multibyte_v5_counts_bytes", 5,
     R"(push "日本語"; stringlength; trace; push "日本語"; mbstringlength; trace; push "abc", 2, 1; stringextract; trace)",
     "9\n3\nb"},
    {"string_concat_actions", 4, R"(push "ab", "cd"; stringadd; trace; push "a", "b"; stringless; trace)", "abcd\n1"},
    // --- prototype chains
    {"prototype_chain", 7,
     R"(definefunction P {
        }
        push "P"; getvariable; push "prototype"; getmember; push "hello", "hi"; setmember
        push "p", 0, "P"; newobject; setvariable
        push "p"; getvariable; push "hello"; getmember; trace
        push "p"; getvariable; push "P"; getvariable; instanceof; trace
        push "hello", 1, "p"; getvariable; push "hasOwnProperty"; callmethod; trace
        push "q", 0; initobject; setvariable
        push "q"; getvariable; push "__proto__"; push "P"; getvariable; push "prototype"; getmember; setmember
        push "q"; getvariable; push "hello"; getmember; trace
        push "q"; getvariable; push "P"; getvariable; instanceof; trace)",
     "hi\ntrue\nfalse\nhi\ntrue"},
    {"super_calls", 7,
     R"(definefunction A {
          push "this"; getvariable; push "x", 1; setmember
        }
        push "A"; getvariable; push "prototype"; getmember; push "m"
        definefunction "" {
          push "A"; return
        }
        setmember
        definefunction B {
          push 0, "super"; getvariable; push undefined; callmethod; pop
        }
        push "B"; getvariable; push "A"; getvariable; extends
        push "B"; getvariable; push "prototype"; getmember; push "m"
        definefunction "" {
          push 0, "super"; getvariable; push "m"; callmethod; push "B"; add2; return
        }
        setmember
        push "b", 0, "B"; newobject; setvariable
        push 0, "b"; getvariable; push "m"; callmethod; trace
        push "b"; getvariable; push "x"; getmember; trace
        push "b"; getvariable; push "A"; getvariable; instanceof; trace)",
     "AB\n1\ntrue"},
    {"interfaces_and_cast", 7,
     R"(definefunction I {
        }
        definefunction C {
        }
        push "I"; getvariable; push 1, "C"; getvariable; implementsop
        push "c", 0, "C"; newobject; setvariable
        push "c"; getvariable; push "I"; getvariable; instanceof; trace
        push "I"; getvariable; push "c"; getvariable; castop; push "c"; getvariable; strictequals; trace
        push "C"; getvariable; push 0; initobject; castop; trace)",
     "true\ntrue\nnull"},
    // --- closures and registers
    {"closures", 7,
     R"(definefunction mk {
          push "n", 0; definelocal
          definefunction "" {
            push "n", "n"; getvariable; increment; setvariable
            push "n"; getvariable; return
          }
          return
        }
        push "c", 0, "mk"; callfunction; setvariable
        push "d", 0, "mk"; callfunction; setvariable
        push 0, "c"; callfunction; trace; push 0, "c"; callfunction; trace
        push 0, "d"; callfunction; trace
        push "n"; getvariable; trace)",
     "1\n2\n1\nundefined"},
    {"registers_and_preloads", 7,
     R"(definefunction2 f regs=4 flags=args params=2:a,3:b {
          push r:2, r:3; add2; push r:1; push "length"; getmember; add2; return
        }
        push 3, 20, 10, 3, "f"; callfunction; trace
        definefunction2 g regs=3 flags=this,nosuper,global params=0:k {
          push r:1; push "v"; getmember; push "k"; getvariable; add2; return
        }
        push "o", "v", 5, 1; initobject; setvariable
        push "o"; getvariable; push "g"; push "g"; getvariable; setmember
        push 4, 1, "o"; getvariable; push "g"; callmethod; trace
        push 7; storeregister 0; pop; push r:0; trace)",
     "33\n9\n7"},
    {"registers_shared_by_old_functions", 6,
     R"(definefunction f {
          push r:1; trace; push 2; storeregister 1; pop
        }
        definefunction2 g regs=3 params= {
          push r:1; trace; push 3; storeregister 1; pop
        }
        push 1; storeregister 1; pop
        push 0, "f"; callfunction; pop; push r:1; trace
        push 0, "g"; callfunction; pop; push r:1; trace)",
     "1\n2\nundefined\n2"},
    {"function_call_apply", 7,
     R"(definefunction f a b {
          push "this"; getvariable; push "k"; getmember; push "a"; getvariable; add2; push "b"; getvariable; add2; return
        }
        push "o", "k", "K", 1; initobject; setvariable
        push "y", "x", "o"; getvariable; push 3, "f"; getvariable; push "call"; callmethod; trace
        push "q", "p", 2; initarray; push "o"; getvariable; push 2, "f"; getvariable; push "apply"; callmethod; trace)",
     "Kxy\nKpq"},
    {"arguments_object", 7,
     R"(definefunction f {
          push "arguments"; getvariable; push "length"; getmember; trace
          push "arguments"; getvariable; push 1; getmember; trace
        }
        push "c", "b", "a", 3, "f"; callfunction; pop)",
     "3\nb"},
    {"locals_die_with_their_call", 7,
     R"(definefunction f n {
          push "n"; getvariable; push 0; greater; not; if base
          push "t", "n"; getvariable; definelocal
          push "n"; getvariable; decrement; push 1, "f"; callfunction; pop
          push "t"; getvariable; trace
          push 0; return
          base:
          push "t"; getvariable; trace
        }
        push 2, 1, "f"; callfunction; pop
        push 0, 1, "f"; callfunction; pop)",
     "undefined\n1\n2\nundefined"},
    {"registers_survive_a_growing_stack", 7,
     R"(definefunction2 f regs=10 params=1:a {
          push r:1; storeregister 9; pop
          push 0; storeregister 2; pop
          loop:
          push r:2, 2000; less2; not; if done
          push r:2; push r:2; increment; storeregister 2; pop
          jump loop
          done:
          push r:9; return
        }
        push "kept", 1, "f"; callfunction; trace)",
     "kept"},
    // --- exceptions
    {"try_catch_finally", 7,
     R"(try catch=e {
          push "boom"; throw
          push "not reached"; trace
        } catch {
          push "caught "; push "e"; getvariable; add2; trace
        } finally {
          push "finally"; trace
        }
        push "after"; trace)",
     "caught boom\nfinally\nafter"},
    {"throw_across_calls", 7,
     R"(definefunction thrower {
          push "inner"; throw
        }
        try catch=r:1 {
          push 0, "thrower"; callfunction; pop
          push "not reached"; trace
        } catch {
          push r:1; trace
        })",
     "inner"},
    {"finally_rethrows", 7,
     R"(try catch=e {
          try {
            push "x"; throw
          } finally {
            push "inner finally"; trace
          }
          push "not reached"; trace
        } catch {
          push "e"; getvariable; trace
        }
        try {
          push "no throw"; trace
        } finally {
          push "finally runs"; trace
        })",
     "inner finally\nx\nno throw\nfinally runs"},
    {"return_from_try_runs_finally", 7,
     R"(definefunction f {
          try {
            push "in try"; trace
            push "r"; return
          } finally {
            push "finally"; trace
          }
          push "not reached"; trace
        }
        push 0, "f"; callfunction; trace)",
     "in try\nfinally\nr"},
    {"return_from_catch_runs_finally", 7,
     R"(definefunction f {
          try catch=e {
            push "x"; throw
          } catch {
            push "caught "; push "e"; getvariable; add2; return
          } finally {
            push "finally"; trace
          }
          push "not reached"; trace
        }
        push 0, "f"; callfunction; trace)",
     "finally\ncaught x"},
    {"return_through_nested_finally", 7,
     R"(definefunction f {
          try {
            try {
              push "r"; return
            } finally {
              push "inner finally"; trace
            }
            push "not reached"; trace
          } finally {
            push "outer finally"; trace
          }
        }
        definefunction g {
          try {
            push "lost"; return
          } finally {
            push "finally wins"; return
          }
        }
        push 0, "f"; callfunction; trace
        push 0, "g"; callfunction; trace)",
     "inner finally\nouter finally\nr\nfinally wins"},
    {"throw_through_finally_to_caller", 7,
     R"(definefunction thrower {
          try {
            try {
              push "t"; throw
            } finally {
              push "inner finally"; trace
            }
          } finally {
            push "outer finally"; trace
          }
          push "not reached"; trace
        }
        try catch=e {
          push 0, "thrower"; callfunction; pop
          push "not reached"; trace
        } catch {
          push "caught "; push "e"; getvariable; add2; trace
        })",
     "inner finally\nouter finally\ncaught t"},
    {"break_out_of_try_runs_finally", 7,
     R"(push "i", 0; setvariable
        loop:
        push "i"; getvariable; push 3; less2; not; if done
        try {
          push "i"; getvariable; push 1; equals2; if done
          push "body "; push "i"; getvariable; add2; trace
        } finally {
          push "finally "; push "i"; getvariable; add2; trace
        }
        push "i", "i"; getvariable; increment; setvariable
        jump loop
        done:
        push "end"; trace)",
     "body 0\nfinally 0\nfinally 1\nend"},
    {"error_object", 7,
     R"(try catch=e {
          push "bad", 1, "Error"; newobject; throw
        } catch {
          push "e"; getvariable; push "message"; getmember; trace
          push "e"; getvariable; push "Error"; getvariable; instanceof; trace
        })",
     "bad\ntrue"},
    // --- enumeration
    {"enumeration_order", 7,
     R"(push "o", "a", 1, "b", 2, "c", 3, 3; initobject; setvariable
        push "o"; enumerate
        loop:
        storeregister 0; push null; equals2; if done
        push r:0; trace; jump loop
        done:
        push 1, "b", "o"; getvariable; push 3, "ASSetPropFlags"; callfunction; pop
        push "o"; getvariable; enumerate2
        loop2:
        storeregister 0; push null; equals2; if done2
        push r:0; trace; jump loop2
        done2:)",
     "c\nb\na\nc\na"},
    {"delete", 7,
     R"(push "o", "a", 1, "b", 2, 2; initobject; setvariable
        push "o"; getvariable; push "a"; delete; trace
        push "o"; getvariable; push "a"; getmember; trace
        push 2, "b", "o"; getvariable; push 3, "ASSetPropFlags"; callfunction; pop
        push "o"; getvariable; push "b"; delete; trace)",
     "true\nundefined\nfalse"},
    // --- accessors and watchers
    {"add_property", 7,
     R"(push "o", 0; initobject; setvariable
        definefunction getv {
          push "got"; return
        }
        definefunction setv v {
          push "set "; push "v"; getvariable; add2; trace
        }
        push "setv"; getvariable; push "getv"; getvariable; push "p", 3, "o"; getvariable; push "addProperty"; callmethod; pop
        push "o"; getvariable; push "p"; getmember; trace
        push "o"; getvariable; push "p", 5; setmember)",
     "got\nset 5"},
    {"watch", 7,
     R"(push "o", 0; initobject; setvariable
        definefunction w prop old nv {
          push "nv"; getvariable; push 2; multiply; return
        }
        push "w"; getvariable; push "x", 2, "o"; getvariable; push "watch"; callmethod; pop
        push "o"; getvariable; push "x", 21; setmember
        push "o"; getvariable; push "x"; getmember; trace
        push "x", 1, "o"; getvariable; push "unwatch"; callmethod; pop
        push "o"; getvariable; push "x", 1; setmember
        push "o"; getvariable; push "x"; getmember; trace)",
     "42\n1"},
    // --- variables and scopes
    {"case_insensitive_v6", 6, R"(push "Foo", 1; setvariable; push "foo"; getvariable; trace)", "1"},
    {"case_sensitive_v7", 7, R"(push "Foo", 1; setvariable; push "foo"; getvariable; trace)", "undefined"},
    // Long property lists are looked up through an index; the case rules hold there too.
    {"case_rules_in_long_lists_v6", 6,
     R"(push "o", "p1", 1, "p2", 2, "p3", 3, "p4", 4, "p5", 5, "p6", 6, "p7", 7, "p8", 8, "p9", 9, "p10", 10, "p11", 11, "p12", 12, "Key", "upper", 13; initobject; setvariable
        push "o"; getvariable; push "key"; getmember; trace
        push "o"; getvariable; push "KEY", "again"; setmember
        push "o"; getvariable; push "Key"; getmember; trace
        push "o"; getvariable; push "kEy"; delete; trace
        push "o"; getvariable; push "key"; getmember; typeof; trace)",
     "upper\nagain\ntrue\nundefined"},
    {"case_rules_in_long_lists_v7", 7,
     R"(push "o", "p1", 1, "p2", 2, "p3", 3, "p4", 4, "p5", 5, "p6", 6, "p7", 7, "p8", 8, "p9", 9, "p10", 10, "p11", 11, "p12", 12, "Key", "upper", 13; initobject; setvariable
        push "o"; getvariable; push "key", "lower"; setmember
        push "o"; getvariable; push "Key"; getmember; trace
        push "o"; getvariable; push "key"; getmember; trace
        push "o"; getvariable; push "KEY"; getmember; trace
        push "o"; getvariable; push "Key"; delete; trace
        push "o"; getvariable; push "Key"; getmember; trace
        push "o"; getvariable; push "key"; getmember; trace
        push "o"; getvariable; push "p7"; getmember; trace)",
     "upper\nlower\nundefined\ntrue\nundefined\nlower\n7"},
    // The same action looking a name up again after the scope chain changed
    // under it: a nearer object gains the name, the holder loses it, a
    // watcher arrives.
    {"repeated_lookup_sees_a_nearer_name", 7,
     R"(push "x", "timeline"; setvariable
        push "o", 0; initobject; setvariable
        push "n", 0; setvariable
        loop:
        push "o"; getvariable
        with {
          push "x"; getvariable; trace
        }
        push "o"; getvariable; push "x", "own"; setmember
        push "n", "n"; getvariable; increment; setvariable
        push "n"; getvariable; push 2; less2; if loop)",
     "timeline\nown"},
    {"repeated_lookup_after_delete", 7,
     R"(push "x", 1; setvariable
        push "n", 0; setvariable
        loop:
        push "x"; getvariable; trace
        push "x"; delete2; pop
        push "n", "n"; getvariable; increment; setvariable
        push "n"; getvariable; push 2; less2; if loop)",
     "1\nundefined"},
    {"repeated_set_meets_a_new_watch", 7,
     R"(definefunction2 w regs=4 params=1:name,2:old,3:nv {
          push "set "; push r:3; add2; trace; push r:3; return
        }
        push "i", 0; setvariable
        loop:
        push "x", "i"; getvariable; setvariable
        push "i"; getvariable; push 0; equals2; not; if skip
        push "w"; getvariable; push "x", 2; push "this"; getvariable; push "watch"; callmethod; pop
        skip:
        push "i", "i"; getvariable; increment; setvariable
        push "i"; getvariable; push 3; less2; if loop)",
     "set 1\nset 2"},
    {"with_scope", 7,
     R"(push "o", "x", 5, 1; initobject; setvariable
        push "o"; getvariable
        with {
          push "x"; getvariable; trace
          push "x", 6; setvariable
          push "y", 1; setvariable
        }
        push "o"; getvariable; push "x"; getmember; trace
        push "y"; getvariable; trace)",
     "5\n6\n1"},
    {"globals", 7,
     R"(push "_global"; getvariable; push "g", 3; setmember
        definefunction f {
          push "g"; getvariable; return
        }
        push 0, "f"; callfunction; trace
        push "g", 4; setvariable; push "_global"; getvariable; push "g"; getmember; trace)",
     "3\n4"},
    {"dot_paths", 7,
     R"(push "o", "p", "q", 7, 1; initobject; push 1; initobject; setvariable
        push "o.p.q"; getvariable; trace
        push "o.p.q", 8; setvariable; push "o"; getvariable; push "p"; getmember; push "q"; getmember; trace)",
     "7\n8"},
    // --- built-ins
    {"arrays", 7,
     R"(push 10, 9, 1, 3; initarray; storeregister 1; pop
        push 0, r:1; push "sort"; callmethod; pop; push 0, r:1; push "join"; callmethod; trace
        push "Array"; getvariable; push "NUMERIC"; getmember; push 1, r:1; push "sort"; callmethod; pop
        push 0, r:1; push "join"; callmethod; trace
        push 1, 1, 2, r:1; push "splice"; callmethod; pop; push r:1; trace
        push "x", 1, r:1; push "push"; callmethod; trace
        push r:1; push 5, "y"; setmember; push r:1; push "length"; getmember; trace
        push 0, r:1; push "reverse"; callmethod; pop; push "-", 1, r:1; push "join"; callmethod; trace)",
     "1,10,9\n1,9,10\n1,10\n3\n6\ny-undefined-undefined-x-10-1"},
    {"math_and_parsing", 7,
     R"(push -2.5, 1, "Math"; getvariable; push "round"; callmethod; trace
        push 2, 3, 2, "Math"; getvariable; push "pow"; callmethod; trace
        push "12px", 1, "parseInt"; callfunction; trace
        push 16, "ff", 2, "parseInt"; callfunction; trace
        push "3.5e2x", 1, "parseFloat"; callfunction; trace
        push "a b&c", 1, "escape"; callfunction; trace)",
     "-2\n9\n12\n255\n350\na%20b%26c"},
    {"date_fields", 7,
     R"(push 1000000000000, 1, "Date"; newobject; storeregister 1; pop
        push 0, r:1; push "getUTCFullYear"; callmethod; trace
        push 0, r:1; push "getUTCMonth"; callmethod; trace
        push 0, r:1; push "getUTCDate"; callmethod; trace
        push 0, r:1; push "getUTCHours"; callmethod; trace
        push 0, r:1; push "getDay"; callmethod; trace
        push 1, 0, 2000, 3, "Date"; getvariable; push "UTC"; callmethod; trace
        push "", r:1; add2; trace; push r:1; push 1; add; trace; push r:1; tonumber; trace)",
     "2001\n8\n9\n1\n0\n946684800000\nSun Sep 9 01:46:40 GMT+0000 2001\n1000000000001\n1000000000000"},
    {"xml", 7,
     R"(push "<?xml version=\"1.0\"?><a x=\"1\"><b>t &amp; u</b><c/></a>", 1, "XML"; newobject; storeregister 1; pop
        push r:1; push "status"; getmember; trace
        push r:1; push "firstChild"; getmember; push "nodeName"; getmember; trace
        push r:1; push "firstChild"; getmember; push "attributes"; getmember; push "x"; getmember; trace
        push r:1; push "firstChild"; getmember; push "firstChild"; getmember; push "firstChild"; getmember; push "nodeValue"; getmember; trace
        push r:1; push "firstChild"; getmember; push "childNodes"; getmember; push "length"; getmember; trace
        push "d", 1, r:1; push "createElement"; callmethod; storeregister 2; pop
        push r:2, 1, r:1; push "firstChild"; getmember; push "appendChild"; callmethod; pop
        push 0, r:1; push "toString"; callmethod; trace
        push "<a><b></a>", 1, "XML"; newobject; push "status"; getmember; trace
        push "<a>", 1, "XML"; newobject; push "status"; getmember; trace)",
     "0\na\n1\nt & u\n2\n<?xml version=\"1.0\"?><a x=\"1\"><b>t &amp; u</b><c /><d /></a>\n-10\n-9"},
    {"wrappers", 7,
     R"(push "abc", 1, "String"; newobject; push "length"; getmember; trace
        push 5, 1, "Number"; newobject; push 1; add2; trace
        push false, 1, "Boolean"; newobject; not; trace)",
     "3\n6\nfalse"},
};

// Holds no state of its own; it ties the tests to the Case parameter and gives the suite its name.
// Each test body builds its own Runner, and with it a new Machine, root object and ScriptRun, so
// rows can run in any order or singly without seeing each other's traces or errors.
class Semantics : public ::testing::TestWithParam<Case> {};

// Runs a row under ordinary settings. The listing is assembled to bytes, the machine executes them
// against the root object, and the Runner's callbacks copy every trace and error into its
// ScriptRun. The checks then go from cause to effect: the listing must assemble, the traces must
// match, and the machine must have reported no error. When a row fails both here and in the stress
// test, start with this one, since collection is far less likely to play a part.
TEST_P(Semantics, TracesWhatTheLanguageSays) {
  const Case& c = GetParam();
  // The defaults give a 5000 ms script budget, a collection threshold of 1u << 20, which is
  // 1048576 bytes, and no memory budget, so run() makes no Charge. The trace and error callbacks
  // hold the Runner's this pointer, so the object has to stay where it was built for as long as
  // its machine runs; a local variable meets that.
  Runner r(c.version);
  // The whole listing is one block, and timeline code in it sees the root object as this;
  // repeated_set_meets_a_new_watch depends on that to watch its own variable x. run() returns the
  // Runner for chaining, which one block does not need. Failures are not returned but left in
  // result(), so they have to be checked there.
  r.run(c.listing);
  // Has to come first and has to be an ASSERT. When assembly fails, run() returns before executing
  // anything and the traces stay empty, so the next check would only show a mismatch. Stopping
  // here leaves the assembler's own message as the reason for the failure.
  ASSERT_EQ(r.result().assembly_error, "");
  // Compares the full text, so a missing, extra or reordered line fails the row. The listing is
  // added to the message only on failure, since the row's name alone rarely shows which action
  // went wrong. In the arrays row, for example, the last line follows from a list of 1, 10 and "x"
  // that is given an element at index 5: its length becomes 6, and the reversed join shows two
  // undefined entries.
  EXPECT_EQ(r.result().joined(), c.expected) << c.listing;
  // Errors are collected apart from traces, so a script could trace the right lines and still have
  // been reported on. Odd results are values and not errors: swf4_divide_by_zero traces "#ERROR#"
  // and must still leave this list empty. The call to front() is evaluated only when the check
  // fails, which is when the list has an entry; on an empty vector it would be undefined.
  EXPECT_TRUE(r.result().errors.empty()) << r.result().errors.front();
}

// The same cases with a collection at every loop edge and block end: a value
// the collector cannot see would be freed under the script's feet.
TEST_P(Semantics, SameUnderCollectorStress) {
  // Takes the same rows as the test above, with the same expected text. A row that passes there
  // and fails here therefore points to the timing of collections, such as a value the machine
  // still needs but does not report as reachable, and not to a wrong rule of the language.
  const Case& c = GetParam();
  // The budget is written out, at its default value, only because the threshold comes after it in
  // the parameter list. A threshold of one byte makes a collection due at each safe point. Rows
  // that keep values in unusual places gain most from this: registers_survive_a_growing_stack
  // leaves 2000 numbers on the stack, one per turn of its loop, while "kept" waits in register 9.
  // In closures, the counter n outlives the call to mk only through the function that mk returned.
  Runner r(c.version, 5000, /*gc_threshold=*/1);
  // After the actions run() calls safe_point() once more, so even a listing with no loop, such as
  // a single addition and trace, meets a collection. What was traced is not at risk from it: the
  // callback copies each text into a std::string of the Runner, outside the machine's heap, before
  // the script's own value can go away.
  r.run(c.listing);
  // This also catches a listing that did not assemble: its traces would be empty, and no row of
  // the table expects empty text. A lost value may show up as a wrong line, a missing one or a
  // crash, so the listing in the message helps to find the loop or call during which it was still
  // in use.
  EXPECT_EQ(r.result().joined(), c.expected) << c.listing;
  // Guards the test itself. If the threshold were ignored or the safe points no longer collected,
  // the output would still match and this test would quietly repeat the first one. Requiring at
  // least one collection proves that the stress took place; the exact count is left open, since it
  // depends on the loops in each listing.
  EXPECT_GT(r.machine().heap().collections(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Semantics, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brelvin::avm1::test
