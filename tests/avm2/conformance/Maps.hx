// StringMap, IntMap, ObjectMap and iteration over them (sorted, since
// iteration order is not part of the map contract).
class Key {
  public var id:Int;
  public function new(i:Int) id = i;
}

class Maps {
  static function sortedKeys<K>(it:Iterator<K>, cmp:K->K->Int):Array<K> {
    var a = [for (k in it) k];
    a.sort(cmp);
    return a;
  }

  static function main() {
    var m = new Map<String, Int>();
    m.set("one", 1);
    m["two"] = 2;
    m.set("three", 3);
    trace(m.get("two") + " " + m.exists("one") + " " + m.exists("four") + " " + Std.string(m.get("four")));
    m.remove("one");
    trace(m.exists("one") + " " + sortedKeys(m.keys(), Reflect.compare).join(","));
    var total = 0;
    for (v in m) total += v;
    trace(total);
    var im = new Map<Int, String>();
    for (i in 0...5) im.set(i * 10, "v" + i);
    trace(im.get(30) + " " + sortedKeys(im.keys(), Reflect.compare).join(","));
    var om = new Map<Key, String>();
    var k1 = new Key(1), k2 = new Key(2);
    om.set(k1, "first");
    om.set(k2, "second");
    trace(om.get(k1) + " " + om.get(k2) + " " + Std.string(om.get(new Key(1))));
    var special = new Map<String, Int>();
    special.set("__proto__", 1);
    special.set("hasOwnProperty", 2);
    special.set("toString", 3);
    trace(special.get("__proto__") + " " + special.get("hasOwnProperty") + " " + special.get("toString"));
    var counts = new Map<String, Int>();
    for (w in "the cat and the hat and the bat".split(" ")) counts.set(w, (counts.exists(w) ? counts.get(w) : 0) + 1);
    trace([for (k in sortedKeys(counts.keys(), Reflect.compare)) k + "=" + counts.get(k)].join(" "));
    var kv = [for (k => v in ["a" => 1, "b" => 2]) k + v];
    kv.sort(Reflect.compare);
    trace(kv.join(","));
  }
}
