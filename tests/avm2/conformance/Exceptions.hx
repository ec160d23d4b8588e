// throw / catch by type / finally-like flows / rethrow / haxe.Exception.
class MyError extends haxe.Exception {
  public var code:Int;
  public function new(msg:String, code:Int) {
    super(msg);
    this.code = code;
  }
}

class Exceptions {
  static var log:Array<String> = [];

  static function risky(kind:Int):String {
    switch (kind) {
      case 0: return "ok";
      case 1: throw "a string";
      case 2: throw new MyError("mine", 42);
      case 3: throw 17;
      default: throw new haxe.Exception("plain");
    }
  }

  static function withCleanup(kind:Int):String {
    var result = "none";
    try {
      result = risky(kind);
    } catch (e:MyError) {
      result = "MyError " + e.message + " " + e.code;
    } catch (e:String) {
      result = "String " + e;
    } catch (e:Int) {
      result = "Int " + e;
    } catch (e:haxe.Exception) {
      result = "Exception " + e.message;
    }
    log.push("cleanup " + kind);
    return result;
  }

  static function nested():String {
    try {
      try {
        throw "inner";
      } catch (e:String) {
        throw "rethrown " + e;
      }
    } catch (e:String) {
      return "outer got: " + e;
    }
  }

  static function main() {
    for (k in 0...5) trace(withCleanup(k));
    trace(log.join("; "));
    trace(nested());
    var count = 0;
    for (i in 0...10) {
      try {
        if (i % 3 == 0) throw i;
        count += i;
      } catch (e:Dynamic) {
        count -= 1;
      }
    }
    trace(count);
    try {
      var a:Array<Int> = null;
      a.push(1);
    } catch (e:Dynamic) {
      trace("null access caught");
    }
    try {
      throw new MyError("details", 7);
    } catch (e:haxe.Exception) {
      trace(Std.isOfType(e, MyError) + " " + e.message);
    }
  }
}
