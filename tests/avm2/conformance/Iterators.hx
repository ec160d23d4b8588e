// Iterators: custom, key-value, ranges, comprehensions, generic classes.
class Countdown {
  var n:Int;
  public function new(n:Int) this.n = n;
  public function hasNext() return n > 0;
  public function next() return n--;
}

class Stack<T> {
  var items:Array<T> = [];
  public function new() {}
  public function push(x:T) items.push(x);
  public function pop():Null<T> return items.pop();
  public function iterator():Iterator<T> {
    var i = items.length;
    return {hasNext: function() return i > 0, next: function() return items[--i]};
  }
}

class Iterators {
  static function main() {
    trace([for (x in new Countdown(5)) x].join(" "));
    var st = new Stack<String>();
    for (w in ["a", "b", "c"]) st.push(w);
    trace([for (w in st) w].join(""));
    trace(st.pop() + " " + st.pop() + " " + st.pop() + " " + Std.string(st.pop()));
    var acc = [];
    for (i => v in ["x", "y", "z"]) acc.push(i + v);
    trace(acc.join(","));
    var sum = 0;
    for (i in 3...8) sum += i;
    trace(sum);
    var evens = [for (i in 0...20) if (i % 4 == 0) i];
    trace(evens.join(","));
    var it = [10, 20, 30].iterator();
    var out = [];
    while (it.hasNext()) out.push(it.next() + 1);
    trace(out.join(","));
    var labels = [];
    for (i in 0...3) for (j in 0...3) {
      if (j > i) break;
      if (j == 1) continue;
      labels.push(i + ":" + j);
    }
    trace(labels.join(" "));
    var list = new haxe.ds.List<Int>();
    list.add(1);
    list.push(0);
    list.add(2);
    trace(list.length + " " + [for (x in list) x].join(",") + " " + list.first() + " " + list.last());
    var s = "";
    var k = 0;
    do {
      s += k;
      k += 2;
    } while (k < 9);
    trace(s);
  }
}
