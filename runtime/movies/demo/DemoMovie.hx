import flash.display.Sprite;
import flash.events.Event;
import flash.text.TextField;
import flash.text.TextFormat;

// The demo page's movie: a red ground, a dark line, the caption and an amber
// ball that swings along the line. Plain display-list code on purpose, so the
// runtime needs nothing beyond Sprite, Graphics, TextField and ENTER_FRAME.
class DemoMovie extends Sprite {
  static inline var WIDTH = 800;
  static inline var HEIGHT = 450;
  static inline var GROUND = 0xf41612;
  static inline var LINE = 0x1c1d18;
  static inline var CAPTION = 0xf3f0e4;
  static inline var BALL = 0xe2a23b;
  static inline var LINE_Y = 250;
  static inline var SWING_LEFT = 100;
  static inline var SWING_HALF = 280;
  // Frames per radian of the swing: one full swing takes 2π × 14 ≈ 88 frames.
  static inline var SWING_PACE = 14;

  var ball:Sprite;
  var n = 0;

  static function main() {
    flash.Lib.current.addChild(new DemoMovie());
  }

  function new() {
    super();
    drawGround();
    drawLine();
    addChild(makeCaption());
    ball = makeBall();
    addChild(ball);
    addEventListener(Event.ENTER_FRAME, swing);
  }

  function drawGround() {
    graphics.beginFill(GROUND);
    graphics.drawRect(0, 0, WIDTH, HEIGHT);
    graphics.endFill();
  }

  function drawLine() {
    graphics.lineStyle(4, LINE);
    graphics.moveTo(60, LINE_Y);
    graphics.lineTo(740, LINE_Y);
  }

  function makeCaption():TextField {
    var caption = new TextField();
    caption.x = 60;
    caption.y = 48;
    caption.width = 680;
    caption.height = 80;
    caption.selectable = false;
    caption.defaultTextFormat = new TextFormat("Arial", 48, CAPTION, true);
    caption.text = "Brelvin SWF";
    return caption;
  }

  function makeBall():Sprite {
    var shape = new Sprite();
    shape.graphics.beginFill(BALL);
    shape.graphics.drawCircle(0, 0, 42);
    shape.graphics.endFill();
    shape.graphics.beginFill(GROUND);
    shape.graphics.drawCircle(-8, -8, 10);
    shape.graphics.endFill();
    shape.x = SWING_LEFT;
    shape.y = LINE_Y;
    return shape;
  }

  function swing(_:Event) {
    n += 1;
    ball.x = SWING_LEFT + (Math.sin(n / SWING_PACE) + 1) * SWING_HALF;
  }
}
