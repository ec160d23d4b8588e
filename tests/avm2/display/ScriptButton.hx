import flash.display.Shape;
import flash.display.SimpleButton;
import flash.events.MouseEvent;

// A button built by script: a square per state (up blue, over green, down
// red) at 100,100 and a larger hit area; it traces its clicks.
class ScriptButton {
  static function square(colour:Int, size:Int):Shape {
    var s = new Shape();
    s.graphics.beginFill(colour);
    s.graphics.drawRect(0, 0, size, size);
    return s;
  }

  static function main() {
    var b = new SimpleButton(square(0x0000ff, 50), square(0x00ff00, 50), square(0xff0000, 50));
    b.hitTestState = square(0, 80);
    b.x = 100;
    b.y = 100;
    b.addEventListener(MouseEvent.CLICK, function(_) trace("clicked"));
    flash.Lib.current.addChild(b);
    trace(b.width + "x" + b.height + " " + (b.downState != null));
  }
}
