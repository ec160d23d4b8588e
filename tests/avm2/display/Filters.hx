import flash.display.Sprite;
import flash.filters.BevelFilter;
import flash.filters.BitmapFilterQuality;
import flash.filters.BlurFilter;
import flash.filters.ColorMatrixFilter;
import flash.filters.DropShadowFilter;
import flash.filters.GlowFilter;

// Filters and blend modes set by script: a blurred red square at 20,20, a
// red square at 100,20 whose colour matrix swaps red and blue, a green
// square at 180,20 multiplied over a grey one; it traces what reads back.
class Filters {
  static function square(colour:Int, x:Int, y:Int):Sprite {
    var s = new Sprite();
    s.graphics.beginFill(colour);
    s.graphics.drawRect(0, 0, 40, 40);
    s.x = x;
    s.y = y;
    flash.Lib.current.addChild(s);
    return s;
  }

  static function main() {
    var blurred = square(0xff0000, 20, 20);
    blurred.filters = [new BlurFilter(8, 8, BitmapFilterQuality.MEDIUM)];
    var copy = blurred.filters;
    (cast copy[0] : BlurFilter).blurX = 0; // a copy: the square stays blurred until assigned
    var swapped = square(0xff0000, 100, 20);
    swapped.filters = [new ColorMatrixFilter([0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0])];
    square(0x808080, 180, 20);
    var multiplied = square(0x00ff00, 180, 20);
    multiplied.blendMode = flash.display.BlendMode.MULTIPLY;
    Reflect.setProperty(multiplied, "blendMode", "no such mode");

    var first:BlurFilter = cast blurred.filters[0];
    var changed:BlurFilter = cast copy[0];
    trace(first.blurX + " " + first.quality + " " + (blurred.filters[0] != blurred.filters[0]) + " " + changed.blurX);
    var d = new DropShadowFilter();
    trace(d.distance + " " + d.angle + " " + d.color + " " + d.alpha + " " + d.strength + " " + d.hideObject);
    var g = new GlowFilter(0x00ff00, 0.5);
    var c:GlowFilter = cast g.clone();
    trace(StringTools.hex(c.color) + " " + c.alpha + " " + c.blurX + " " + c.strength);
    trace(new BevelFilter().type + " " + new ColorMatrixFilter().matrix.length);
    trace(multiplied.blendMode + " " + blurred.cacheAsBitmap + " " + swapped.opaqueBackground);
  }
}
