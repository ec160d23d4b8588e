// Counts its runs in a shared object and tries to keep one over the size
// cap, tracing what lasted and what flush answered.
import flash.net.SharedObject;

class SharedData {
  static function flush(name:String, so:SharedObject) {
    try {
      flash.Lib.trace(name + " " + so.flush());
    } catch (e:Dynamic) {
      flash.Lib.trace(name + " #" + e.errorID);
    }
  }

  static function main() {
    var so = SharedObject.getLocal("visits");
    var n:Int = so.data.count == null ? 0 : so.data.count;
    flash.Lib.trace("count " + n + " " + (so.data.list == null ? "-" : so.data.list.join("/")));
    so.data.count = n + 1;
    so.data.list = [1, "two"];
    flush("flush", so);
    var big = SharedObject.getLocal("big");
    var text = "0123456789";
    for (i in 0...14) text += text;  // 160 KiB
    big.data.text = text;
    flush("big", big);
    flash.Lib.trace("same object " + (SharedObject.getLocal("visits") == so));
  }
}
