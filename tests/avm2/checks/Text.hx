// Text fields: formats kept per range of characters, the default format
// apart from them, fields that size themselves, and haxe's own trace (a
// self-sizing field on the stage).
import flash.text.TextField;
import flash.text.TextFieldAutoSize;
import flash.text.TextFormat;

class Text {
	static function field(s:String):TextField {
		var t = new TextField();
		t.text = s;
		flash.Lib.current.addChild(t);
		return t;
	}

	static function main() {
		trace("shown on the stage");
		var shown:TextField = cast flash.Lib.current.getChildAt(0);
		Check.same("haxe's trace writes into a field on the stage", shown.text.indexOf("shown on the stage") >= 0, true);
		Check.same("that field fits its text", shown.width > shown.textWidth && shown.textWidth > 50, true);

		var t = field("small BIG small");
		var plain = field("small BIG small");
		var big = new TextFormat();
		big.size = 24;
		t.setTextFormat(big, 6, 9);
		Check.same("the run has its size", t.getTextFormat(6, 9).size, 24);
		Check.same("the text beside it keeps its own", t.getTextFormat(0, 5).size, 12);
		Check.same("a mixed range reads null", t.getTextFormat().size, null);
		Check.same("the larger run makes the text taller", t.textHeight > plain.textHeight, true);

		var red = new TextFormat();
		red.color = 0xff0000;
		t.defaultTextFormat = red;
		Check.same("a new default leaves the text alone", t.getTextFormat(0, 1).color, 0);
		t.appendText(" more");
		Check.same("appended text takes the default", t.getTextFormat(t.length - 1).color, 0xff0000);
		Check.same("the runs before it stay", t.getTextFormat(6, 9).size, 24);
		t.textColor = 0x00ff00;
		Check.same("textColor colours all the text", t.getTextFormat().color, 0x00ff00);

		var r = field("right");
		r.width = 200;
		r.autoSize = TextFieldAutoSize.RIGHT;
		var b = r.getBounds(flash.Lib.current);
		Check.same("a field sized from the right keeps its right edge", [Math.round(b.right), b.width < 100], "[200,true]");
		Check.run("an unknown autoSize is refused", () -> try {
			r.autoSize = cast "sideways";
			0;
		} catch (e:flash.errors.ArgumentError) e.errorID, 2008);
	}
}
