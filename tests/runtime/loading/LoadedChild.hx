// A movie for Loader to load: it says when its first frame runs, and
// defines a class the movie that loads it finds by name.
class LoadedChild {
  static function main() {
    flash.Lib.trace("child runs");
  }
}

@:keep class Greeter {
  public function new() {}
  public function hello():String return "hello";
}
