import flash.display.Sprite;
import flash.events.Event;
import flash.events.MouseEvent;

// Event order: ENTER_FRAME per frame, and a mouse click's capture, target
// and bubble phases through stage -> root -> outer -> button, through a
// veil that does not take the mouse.
class EventOrder extends Sprite {
  static function main() {
    flash.Lib.current.addChild(new EventOrder());
  }

  var frames = 0;

  function new() {
    super();
    var outer = new Sprite();
    outer.name = "outer";
    addChild(outer);
    var button = new Sprite();
    button.name = "button";
    button.graphics.beginFill(0x336699);
    button.graphics.drawRect(100, 100, 50, 50);
    button.graphics.endFill();
    outer.addChild(button);
    // A veil over the button that lets the mouse through.
    var veil = new Sprite();
    veil.name = "veil";
    veil.graphics.beginFill(0x000000, 0.1);
    veil.graphics.drawRect(90, 90, 80, 80);
    veil.graphics.endFill();
    veil.mouseEnabled = false;
    addChild(veil);
    function log(tag:String) return function(e:MouseEvent) {
      var target:Sprite = cast e.target;
      trace(tag + " " + e.type + " phase " + e.eventPhase + " target " + target.name);
    };
    outer.addEventListener(MouseEvent.MOUSE_DOWN, log("outer capture"), true);
    button.addEventListener(MouseEvent.MOUSE_DOWN, log("button"));
    outer.addEventListener(MouseEvent.MOUSE_DOWN, log("outer bubble"));
    button.addEventListener(MouseEvent.CLICK, log("button"));
    outer.addEventListener(MouseEvent.CLICK, function(e:MouseEvent) {
      trace("outer click, stopping");
      e.stopPropagation();
    });
    addEventListener(Event.ADDED_TO_STAGE, function(_) {
      trace("added to stage");
      stage.addEventListener(MouseEvent.MOUSE_DOWN, log("stage capture"), true);
      stage.addEventListener(MouseEvent.MOUSE_DOWN, log("stage bubble"));
      stage.addEventListener(MouseEvent.CLICK, log("stage (must not run)"));
    });
    addEventListener(Event.ENTER_FRAME, function(_) {
      frames++;
      if (frames <= 3) trace("enterFrame " + frames);
    });
    var once = null;
    once = function(_) {
      trace("once");
      removeEventListener(Event.ENTER_FRAME, once);
    };
    addEventListener(Event.ENTER_FRAME, once);
    trace("constructed, on stage: " + (stage != null));
  }
}
