// Standard library code that leans on the machine: JSON, bytes, hashing,
// base64, dates from fixed times, string buffers and sorting.
class Library {
  static function main() {
    var data = {name: "probe", values: [1, 2.5, -3], nested: {ok: true, none: null}, text: "quote \" and \\ slash"};
    var json = haxe.Json.stringify(data);
    var back:Dynamic = haxe.Json.parse(json);
    trace(back.name + " " + back.values[1] + " " + back.nested.ok + " " + back.nested.none + " " + back.text);
    trace(haxe.Json.stringify([1, "two", false, null]) + " " + haxe.Json.parse("[1e3, -0.5, \"\\u0041\"]")[2]);
    trace(haxe.crypto.Md5.encode("The quick brown fox jumps over the lazy dog"));
    trace(haxe.crypto.Sha1.encode("abc"));
    trace(haxe.crypto.Base64.encode(haxe.io.Bytes.ofString("Hello, bytes!")));
    trace(haxe.crypto.Base64.decode("SGVsbG8sIGJ5dGVzIQ==").toString());
    var b = haxe.io.Bytes.alloc(8);
    b.setInt32(0, 0x01020304);
    b.setUInt16(4, 0xBEEF);
    b.set(6, 255);
    trace(b.toHex() + " " + b.getInt32(0) + " " + b.getUInt16(4) + " " + b.get(6) + " " + b.length);
    var buf = new haxe.io.BytesBuffer();
    buf.addString("abc");
    buf.addByte(0x21);
    trace(buf.getBytes().toString());
    var d = Date.fromTime(86400000.0 * 365.25 * 30);
    trace(d.getTime() + " " + DateTools.format(Date.fromTime(0), "%Y") + " " + d.getUTCFullYear() + " " + d.getUTCMonth() + " " + d.getUTCDate());
    var people = [{n: "b", age: 30}, {n: "a", age: 25}, {n: "c", age: 30}, {n: "d", age: 25}];
    haxe.ds.ArraySort.sort(people, function(x, y) return x.age - y.age);
    trace([for (p in people) p.n].join(""));
    var sb = new StringBuf();
    for (i in 0...20) sb.add(String.fromCharCode(65 + i % 26));
    trace(sb.toString() + " " + sb.length);
    trace(haxe.crypto.Crc32.make(haxe.io.Bytes.ofString("123456789")));
    var pending = [3, 1, 2];
    var q = new haxe.ds.BalancedTree<Int, String>();
    for (k in pending) q.set(k, "v" + k);
    trace([for (k in q.keys()) k].join(",") + " " + q.get(2));
    var vec = new haxe.ds.Vector<Int>(4);
    for (i in 0...4) vec[i] = i * i;
    trace(vec.toArray().join(",") + " " + vec.length);
    trace(Std.string(Math.fround(1.1)).substr(0, 5) + " " + StringTools.replace("a-b-c", "-", ""));
  }
}
