// Classes bound to an embedded picture: a BitmapData subclass made with
// new (its constructor passes 0 x 0, as compilers do) and a Bitmap showing it.
@:bitmap("EmbeddedPicture.png") class Picture extends flash.display.BitmapData {}

class EmbeddedBitmap {
  static function main() {
    var pixels = new Picture(0, 0);
    trace(pixels.width + "x" + pixels.height + " " + StringTools.hex(pixels.getPixel(1, 1), 6) + " "
      + StringTools.hex(pixels.getPixel(0, 0), 6));
    var shown = new flash.display.Bitmap(pixels);
    shown.x = 100;
    flash.Lib.current.addChild(shown);
    trace(shown.width + "x" + shown.height);
  }
}
