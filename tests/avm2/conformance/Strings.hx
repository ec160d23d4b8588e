// String operations and StringTools.
using StringTools;

class Strings {
  static function main() {
    var s = "Hello, World";
    trace(s.length + " " + s.toUpperCase() + " " + s.toLowerCase());
    trace(s.indexOf("o") + " " + s.lastIndexOf("o") + " " + s.indexOf("o", 5) + " " + s.indexOf("z"));
    trace(s.substr(7) + "|" + s.substr(-5, 3) + "|" + s.substring(3, 1) + "|" + s.substring(7));
    trace(s.charAt(4) + s.charCodeAt(0) + " " + Std.string(s.charCodeAt(100)));
    trace(s.split(", ").join("+") + " " + "a,b,,c".split(",").length + " " + "abc".split("").join("-"));
    trace(String.fromCharCode(72) + String.fromCharCode(0x263A).length);
    trace("  pad  ".trim() + "|" + "  pad  ".ltrim() + "|" + "  pad  ".rtrim() + "|");
    trace("7".lpad("0", 3) + " " + "7".rpad("-", 4) + " " + "a-b-c".replace("-", "+"));
    trace("hello".startsWith("he") + " " + "hello".endsWith("lo") + " " + "hello".contains("ll"));
    trace(StringTools.hex(255) + " " + StringTools.hex(4096, 6) + " " + "x&y<z>".htmlEscape());
    var b = new StringBuf();
    for (i in 0...5) b.add(i);
    b.addChar(65);
    trace(b.toString());
    trace(Std.string(12) + Std.string(1.5) + Std.string(true) + Std.string(null));
    trace(("abc" < "abd") + " " + ("B" < "a") + " " + ("" == ""));
    var uni = "héllo wörld";
    trace(uni.length + " " + uni.toUpperCase() + " " + uni.charCodeAt(1));
    trace("a\tb\nc".split("\n").length + " " + "x".code + " " + "[" + "" + "]");
    trace(StringTools.urlEncode("a b&c=d/é") + " " + StringTools.urlDecode("a%20b%26"));
    // Long strings built a piece at a time: appended, prepended, read while
    // growing, then searched and cut.
    var built = "";
    for (i in 0...20000) built += "A";
    trace(built.length + " " + built.charAt(19999) + " " + built.indexOf("B"));
    var mixed = "";
    var sum = 0;
    for (i in 0...3000) {
      mixed = (i % 3 == 0 ? Std.string(i % 10) + mixed : mixed + String.fromCharCode(97 + i % 26));
      if (i % 500 == 0) sum += mixed.length + mixed.charCodeAt(mixed.length >> 1);
    }
    trace(mixed.length + " " + sum + " " + mixed.substr(0, 12) + " " + mixed.substr(-12) + " " + mixed.lastIndexOf("0"));
    var joined:String = untyped built.substr(0, 70).concat("-", mixed.substr(0, 70), "-", 7);
    trace(joined.length + " " + joined.split("-").length + " " + (joined == built.substr(0, 70) + "-" + mixed.substr(0, 70) + "-7"));
    trace(Std.parseInt("42") + Std.parseInt("0x1F") + " " + Std.parseInt("abc") + " " + Std.parseFloat("3.25e2") + " " + Std.parseInt("  12px"));
  }
}
