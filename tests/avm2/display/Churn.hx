import flash.display.Sprite;
import flash.events.Event;

// Display objects made and dropped every frame, some kept, some only on the
// display list, some only referenced from script: collection runs between
// frames and must keep exactly what is reachable.
class Churn extends Sprite {
  static function main() {
    flash.Lib.current.addChild(new Churn());
  }

  var kept:Array<Sprite> = [];
  var frame = 0;
  var clicks = 0;
  // A ticker never put on the display list (a common idiom of tween engines).
  static var ticker = new flash.display.Shape();
  static var ticks = 0;

  function new() {
    super();
    ticker.addEventListener(Event.ENTER_FRAME, function(_) ticks++);
    addEventListener(Event.ENTER_FRAME, step);
  }

  function step(_) {
    frame++;
    for (i in 0...40) {
      var s = new Sprite();
      s.name = "s" + frame + "_" + i;
      s.graphics.beginFill(0x112233);
      s.graphics.drawRect(i, frame % 50, 3, 3);
      s.addEventListener(Event.ENTER_FRAME, function(_) clicks++);
      if (i % 4 == 0) addChild(s);  // held by the display list only
      if (i % 5 == 0) kept.push(s);  // held by script only (unless also on the list)
    }
    while (kept.length > 60) kept.shift();
    while (numChildren > 80) removeChildAt(0);
    if (frame % 30 == 0) {
      var named = 0;
      for (s in kept) if (s.name.charAt(0) == "s") named++;
      trace("frame " + frame + " children " + numChildren + " kept " + named + " first " + getChildAt(0).name + " ticks " + ticks);
    }
  }
}
