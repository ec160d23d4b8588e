// Corners of number printing, string and regexp handling, sorting and
// control flow that programs run into.
class Edges {
  static function main() {
    var floats = [1e20, 1e21, 1.5e-6, 1e-7, 123.456, -0.000123, 5e-324, 2.5e-10, 1 / 3, 100 / 7, 0.1 * 3, 1e100, 4.0e15, 2e-5];
    trace([for (f in floats) Std.string(f)].join(" "));
    trace([for (s in ["1.5", " 42 ", "-0x10", "1e3", ".5", "5.", "abc", "", "12abc"]) Std.string(Std.parseFloat(s))].join(" "));
    trace([for (s in ["0010", "-7", "+3", "2147483648", "1e3", " 8"]) Std.string(Std.parseInt(s))].join(" "));
    trace((-7.5 % 2) + " " + (7.5 % -2) + " " + (-8 >> 1) + " " + (-8 >>> 1) + " " + (1 << 33) + " " + (5 >> 33));
    trace(Std.int(-2.5) + " " + Std.int(2.5) + " " + Std.int(-0.9) + " " + Math.round(-0.5) + " " + Math.round(0.49999999999999994));
    var s = "a😀b";
    trace(s.length + " " + s.charCodeAt(1) + " " + s.charCodeAt(2) + " " + s.indexOf("b") + " " + s.split("").length);
    trace("x,y,,z,".split(",").length + " " + "".split(",").length + " " + "abc".indexOf("") + " " + "abc".lastIndexOf("") + " " + "abcabc".lastIndexOf("c", 3));
    trace(~/(?=x)x+/.match("aaxx") + " " + ~/a(?!b)/.replace("abac", "_") + " " + ~/<.+?>/.replace("<a><b>", "[]") + " " + ~/^$/.match(""));
    trace(~/(\d+)|(x)/.replace("x12", "[$1|$2]") + " " + ~/\./g.split("a.b.c").join("/") + " " + ~/[\]\-]/g.replace("a]b-c", "_"));
    var pairs = [for (i in 0...12) {k: i % 3, v: i}];
    pairs.sort(function(a, b) return a.k - b.k);
    trace([for (p in pairs) p.v].join(","));
    var out = [];
    var i = 0;
    while (true) {
      i++;
      if (i > 10) break;
      try {
        if (i % 2 == 0) continue;
        if (i == 7) throw "seven";
        out.push(i);
      } catch (e:String) {
        out.push(-i);
      }
    }
    trace(out.join(","));
    var fs = [];
    var j = 0;
    while (j < 3) {
      var captured = j * 10;
      fs.push(function() return captured + j);
      j++;
    }
    trace([for (f in fs) f()].join(","));
    var label = switch ("b" + "c") { case "bc": "joined"; case _: "other"; };
    var nothing:Null<Int> = null;
    trace(label + " " + (nothing == null) + " " + ("" == null) + " " + (nothing == 0));
    var big = 1;
    for (k in 0...40) big = (big * 3) & 0xFFFF;
    trace(big + " " + ((0xFFFFFFFF : Int) >>> 0 > 0) + " " + (0x80000000 | 0) + " " + (-1 >>> 0));
  }
}
