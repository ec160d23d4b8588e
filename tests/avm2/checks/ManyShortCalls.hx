// Work made of short calls, with no loop jumping back: recursion in an
// ENTER_FRAME listener, or a frame dispatching thousands of short events.
// The frame's script budget stops it in the first frame (swf-run says so
// once, and --strict exits 1); nothing after the stop runs. Run with
// --param mode=recursion or mode=events.
import flash.display.Sprite;
import flash.events.Event;

class ManyShortCalls {
	static var calls = 0;

	static function tiny(n:Int):Int {
		calls++;
		return n > 0 ? tiny(n - 1) + tiny(n - 1) : 1;
	}

	static function main() {
		var mode:String = flash.Lib.current.loaderInfo.parameters.mode;
		var frames = 0;
		if (mode == "recursion") {
			flash.Lib.current.addEventListener(Event.ENTER_FRAME, function(_) {
				if (++frames > 1) return Check.same("a later frame's listener runs", frames, "never");
				Check.same("the first frame's listener runs", true, true);
				// About 134 million calls: many seconds unstopped.
				tiny(26);
				Check.same("the recursion is stopped", calls, "stopped");
			});
		} else {
			// 10,000 listeners of about 2,000 calls each, every frame.
			for (i in 0...10000) {
				var s = new Sprite();
				s.addEventListener(Event.ENTER_FRAME, function(_) tiny(10));
				flash.Lib.current.addChild(s);
			}
			flash.Lib.current.addEventListener(Event.ENTER_FRAME, function(_) {
				if (++frames > 1) Check.same("the events are stopped in the first frame", frames, "stopped");
			});
			Check.same("the listeners are added", flash.Lib.current.numChildren, 10000);
		}
	}
}
