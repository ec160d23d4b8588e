// Array operations, sorting, Lambda.
class Arrays {
  static function main() {
    var a = [5, 3, 8, 1, 9, 2];
    trace(a.length + " " + a.join(","));
    a.sort(function(x, y) return x - y);
    trace(a.join(","));
    a.reverse();
    trace(a.join(","));
    trace(a.slice(1, 3).join(",") + " " + a.slice(-2).join(","));
    var removed = a.splice(1, 2);
    trace(removed.join(",") + " / " + a.join(","));
    a.insert(1, 100);
    a.unshift(-1);
    trace(a.join(",") + " pop " + a.pop() + " shift " + a.shift());
    trace(a.indexOf(100) + " " + a.indexOf(42) + " " + a.lastIndexOf(9) + " " + a.contains(3));
    trace(a.remove(100) + " " + a.remove(100) + " " + a.join(","));
    var words = ["pear", "apple", "fig", "banana"];
    words.sort(function(x, y) return x < y ? -1 : x > y ? 1 : 0);
    trace(words.join(" "));
    words.sort(function(x, y) return x.length - y.length);
    trace(words.join(" "));
    var m = [for (i in 0...6) i * i];
    trace(m.map(function(x) return x + 1).join(",") + " " + m.filter(function(x) return x % 2 == 0).join(","));
    trace(Lambda.fold(m, function(x, acc) return acc + x, 0) + " " + Lambda.count(m, function(x) return x > 5) + " " + Lambda.exists(m, function(x) return x == 16));
    var c = m.concat([100, 200]);
    trace(c.length + " " + m.length + " " + c[c.length - 1]);
    var copy = m.copy();
    copy[0] = 99;
    trace(m[0] + " " + copy[0]);
    var grid = [for (y in 0...3) [for (x in 0...3) x + y * 3]];
    trace(grid[2][1] + " " + grid.length + " " + grid[1].join(""));
    var holes:Array<Null<Int>> = [];
    holes[3] = 7;
    trace(holes.length + " " + Std.string(holes[1]) + " " + holes[3]);
    var sorted = [3.5, -1.25, 10.0, 0.0];
    sorted.sort(Reflect.compare);
    trace(sorted.join(" "));
    trace([1, 2, 3].toString() + " " + Std.string([1, [2, 3], "x"]));
  }
}
