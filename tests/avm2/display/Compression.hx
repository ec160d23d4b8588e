// ByteArray.compress / uncompress round trip (more than one stored block),
// and a damaged stream as an error the movie can catch.
class Compression {
  static function main() {
    var b = new flash.utils.ByteArray();
    for (i in 0...70000) b.writeByte(i % 251);
    var before = b.length;
    b.compress();
    var header = b[0];
    b.uncompress();
    var same = b.length == before;
    b.position = 0;
    for (i in 0...70000) if (Std.int(b.readUnsignedByte()) != i % 251) same = false;
    trace(before + " " + header + " " + same + " " + b.position);
    var bad = new flash.utils.ByteArray();
    bad.writeUTFBytes("not a zlib stream");
    try {
      bad.uncompress();
      trace("no error");
    } catch (e:flash.errors.IOError) {
      trace("IOError " + e.errorID);
    }
  }
}
