// AS3 micro-benchmark: each section does a fixed amount of work and traces
// a checksum, so the two builds are seen to compute the same thing. The
// harness (run_benchmark.sh) times whole runs: of every section, and of each
// alone (compiled with -D section=NAME), since the player's clock stands
// still within a frame and cannot time a section from inside.
class Vec {
  public var x:Float;
  public var y:Float;
  public function new(x:Float, y:Float) {
    this.x = x;
    this.y = y;
  }
  public function add(o:Vec):Vec return new Vec(x + o.x, y + o.y);
  public function dot(o:Vec):Float return x * o.x + y * o.y;
}

class Bench {
  static function numeric(n:Int):Float {
    var sum = 0.0;
    var i = 0;
    while (i < n) {
      sum += (i % 7) * 0.5 + (i >> 3);
      i++;
    }
    return sum;
  }

  static function properties(n:Int):Float {
    var v = new Vec(1, 2);
    var acc = 0.0;
    for (i in 0...n) {
      v.x = v.y + i;
      v.y = v.x * 0.5;
      acc += v.x - v.y;
    }
    return acc;
  }

  static function calls(n:Int):Float {
    var a = new Vec(1, 1), b = new Vec(0.5, -0.25);
    var acc = 0.0;
    for (i in 0...n) {
      a = a.add(b);
      acc += a.dot(b);
    }
    return acc;
  }

  static function strings(n:Int):Int {
    var total = 0;
    for (i in 0...n) {
      var s = "item" + i;
      total += s.length + s.indexOf("m") + s.charCodeAt(s.length - 1);
      if (s.substr(1, 2) == "te") total++;
    }
    return total;
  }

  static function arrays(n:Int):Int {
    var a = [];
    for (i in 0...n) a.push((i * 7919) % 1000);
    a.sort(function(x, y) return x - y);
    var total = 0;
    for (x in a) total += x;
    var b = a.map(function(x) return x * 2).filter(function(x) return x % 3 == 0);
    return total + b.length;
  }

  static function building(n:Int):Int {
    var s = "";
    for (i in 0...n) s += "ab" + (i % 10);
    return s.length + s.charCodeAt(n) + s.lastIndexOf("a9");
  }

  static function maps(n:Int):Int {
    var byName = new haxe.ds.StringMap<Int>();
    var byNumber = new haxe.ds.IntMap<Int>();
    for (i in 0...n) {
      var k = i % 5000;
      byName.set("k" + k, i % 1000);
      byNumber.set(k * 31, i % 1000);
    }
    var total = 0;
    for (i in 0...n) {
      var k = (i * 7) % 5000;
      total += byName.get("k" + k) + byNumber.get(k * 31);
      if (byName.exists("x" + k)) total++;
    }
    return total;
  }

  static function main() {
    var only = haxe.macro.Compiler.getDefine("section");
    var sections:Array<{name:String, run:Void->Dynamic}> = [
      {name: "numeric", run: () -> numeric(3000000)},
      {name: "properties", run: () -> properties(1000000)},
      {name: "calls", run: () -> calls(500000)},
      {name: "strings", run: () -> strings(200000)},
      {name: "arrays", run: () -> arrays(100000)},
      {name: "maps", run: () -> maps(100000)},
      {name: "building", run: () -> building(100000)},
    ];
    for (s in sections)
      if (only == null || only == s.name) trace(s.name + " " + s.run());
  }
}
