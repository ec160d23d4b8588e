// Garbage made in a long loop is collected inside it; past the memory cap an
// allocation raises a catchable Error #1000; the script's handler runs, and
// so does the movie's next frame.
import flash.display.BitmapData;
import flash.events.Event;

class AllocationLoop {
	static function errorId(f:() -> Void):Dynamic {
		try {
			f();
			return "no error";
		} catch (e:flash.errors.Error) {
			return e.errorID;
		}
	}

	static function main() {
		// Far more than the cap in all, little of it kept: collected inside the loop.
		var last:Array<Int> = null;
		Check.same("garbage made in a loop", errorId(() -> for (i in 0...1500000) last = [i, i, i, i, i, i, i, i]), "no error");
		var keep:Array<Array<Int>> = [];
		Check.same("allocation loop", errorId(() -> while (true) keep.push([0, 1, 2, 3, 4, 5, 6, 7])), 1000);
		Check.same("the handler sees what was made", keep.length > 1000, true);
		keep = null;
		var bitmaps:Array<BitmapData> = [];
		Check.same("bitmaps past the cap", errorId(() -> for (i in 0...200) bitmaps.push(new BitmapData(4000, 4000))), 1000);
		bitmaps = null;
		var frames = 0;
		flash.Lib.current.addEventListener(Event.ENTER_FRAME, function(_) {
			if (++frames == 2) Check.same("the next frame runs", [for (i in 0...1000) i].length, 1000);
		});
	}
}
