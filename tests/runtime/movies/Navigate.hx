// Opens the address in the movie parameter "u" in the window named by "t"
// (navigateToURL) on its first frame, and traces whether the player refused.
class Navigate {
  static function main() {
    var p = flash.Lib.current.loaderInfo.parameters;
    try {
      flash.Lib.getURL(new flash.net.URLRequest(p.u), p.t);
      flash.Lib.trace("asked");
    } catch (e:Dynamic) {
      flash.Lib.trace("refused");
    }
  }
}
