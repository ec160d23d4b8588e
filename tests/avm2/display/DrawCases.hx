import flash.display.GradientType;
import flash.display.Shape;
import flash.display.Sprite;
import flash.geom.Matrix;
import flash.text.TextField;
import flash.text.TextFormat;

// Drawing API cases on a 400 x 300 stage with a white background; the test
// probes pixels whose colours follow from the commands below.
class DrawCases extends Sprite {
  static function main() {
    flash.Lib.current.addChild(new DrawCases());
  }

  function new() {
    super();
    // A plain fill: blue square 10..60.
    graphics.beginFill(0x0000ff);
    graphics.drawRect(10, 10, 50, 50);
    graphics.endFill();
    // A circle of radius 20 at (110, 35): green inside, white at its corner box.
    var circle = new Shape();
    circle.graphics.beginFill(0x00ff00);
    circle.graphics.drawCircle(110, 35, 20);
    circle.graphics.endFill();
    addChild(circle);
    // A thick red line from (150, 35) to (250, 35).
    graphics.lineStyle(8, 0xff0000);
    graphics.moveTo(150, 35);
    graphics.lineTo(250, 35);
    graphics.lineStyle();
    // Linear gradient black -> white over 10..210 at y 80..120.
    var m = new Matrix();
    m.createGradientBox(200, 40, 0, 10, 80);
    graphics.beginGradientFill(GradientType.LINEAR, [0x000000, 0xffffff], [1, 1], [0, 255], m);
    graphics.drawRect(10, 80, 200, 40);
    graphics.endFill();
    // Nesting and transforms: a 20 x 20 magenta square at (0, 0) in a child
    // that is moved to (300, 100) and scaled by 2, inside a sprite at (0, 50).
    var outer = new Sprite();
    outer.y = 50;
    addChild(outer);
    var inner = new Sprite();
    inner.graphics.beginFill(0xff00ff);
    inner.graphics.drawRect(0, 0, 20, 20);
    inner.graphics.endFill();
    inner.x = 300;
    inner.y = 100;
    inner.scaleX = inner.scaleY = 2;
    outer.addChild(inner);
    // Half-transparent black over white: mid grey at (50, 200).
    var veil = new Shape();
    veil.graphics.beginFill(0x000000, 0.5);
    veil.graphics.drawRect(30, 180, 40, 40);
    veil.graphics.endFill();
    addChild(veil);
    // drawPath: a triangle (100,180) (160,180) (100,240), yellow.
    var cmds = new flash.Vector<Int>();
    for (c in [1, 2, 2, 2]) cmds.push(c);
    var data = new flash.Vector<Float>();
    for (d in [100.0, 180, 160, 180, 100, 240, 100, 180]) data.push(d);
    graphics.beginFill(0xffff00);
    graphics.drawPath(cmds, data);
    graphics.endFill();
    // Text in black at (200, 200).
    var t = new TextField();
    t.x = 200;
    t.y = 200;
    t.width = 190;
    t.height = 60;
    t.defaultTextFormat = new TextFormat("_sans", 40, 0x000000);
    t.text = "WWWW";
    addChild(t);
    // BitmapData: cyan pixels with a red dot drawn into them, shown at (330, 20).
    var pixels = new flash.display.BitmapData(40, 40, false, 0x00ffff);
    var dot = new Shape();
    dot.graphics.beginFill(0xff0000);
    dot.graphics.drawCircle(20, 20, 10);
    pixels.draw(dot);
    pixels.fillRect(new flash.geom.Rectangle(0, 36, 40, 4), 0x000000);
    var shown = new flash.display.Bitmap(pixels);
    shown.x = 330;
    shown.y = 20;
    addChild(shown);
    trace(StringTools.hex(pixels.getPixel(20, 20), 6) + " " + StringTools.hex(pixels.getPixel(1, 1), 6));
    // Removed children draw nothing: a red square added and taken away.
    var gone = new Shape();
    gone.graphics.beginFill(0xff0000);
    gone.graphics.drawRect(330, 250, 40, 40);
    addChild(gone);
    removeChild(gone);
  }
}
