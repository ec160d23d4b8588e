// DisplayObject.transform: copies of the matrix and colour transform that
// change the object only when written back, the concatenated forms, and
// ColorTransform's tint.
import flash.display.BitmapData;
import flash.display.Sprite;
import flash.geom.ColorTransform;
import flash.geom.Matrix;

class Transforms {
	static function square(colour:Int):Sprite {
		var s = new Sprite();
		s.graphics.beginFill(colour);
		s.graphics.drawRect(0, 0, 50, 50);
		return s;
	}

	static function main() {
		var parent = new Sprite();
		flash.Lib.current.addChild(parent);
		var s = square(0xff0000);
		parent.addChild(s);

		s.transform.colorTransform = new ColorTransform(0, 0, 0, 1, 0, 255, 0, 0);
		var picture = new BitmapData(60, 60, false, 0xffffff);
		picture.draw(flash.Lib.current);
		Check.same("a colour transform written back tints the object", StringTools.hex(picture.getPixel(20, 20), 6), "00FF00");

		s.transform.matrix = new Matrix(2, 0, 0, 2, 10, 10);
		Check.same("a matrix written back places the object", [s.x, s.scaleX, s.width], "[10,2,100]");
		var copy = s.transform.matrix;
		copy.tx = 99;
		Check.same("a matrix read is a copy", s.x, 10);
		Check.same("the matrix reads as its fields", s.transform.matrix.toString(), "(a=2, b=0, c=0, d=2, tx=10, ty=10)");

		parent.x = 5;
		parent.scaleX = 3;
		var m = s.transform.concatenatedMatrix;
		Check.same("the concatenated matrix includes the parent", [m.a, m.tx], "[6,35]");
		var b = s.transform.pixelBounds;
		Check.same("pixel bounds are on the stage", [b.x, b.y, b.width, b.height], "[35,10,300,100]");

		parent.alpha = 0.5;
		s.alpha = 0.5;
		Check.same("the concatenated colour transform multiplies", s.transform.concatenatedColorTransform.alphaMultiplier, 0.25);

		var tint = new ColorTransform();
		tint.color = 0x336699;
		Check.same("color sets the offsets and clears the multipliers",
			[tint.redMultiplier, tint.redOffset, tint.greenOffset, tint.blueOffset, StringTools.hex(tint.color)], "[0,51,102,153,336699]");

		var other = square(0x0000ff);
		other.transform = s.transform;
		Check.same("one object's transform given to another", [other.x, other.scaleX, other.alpha], "[10,2,0.5]");
		Check.run("a null colour transform is refused",
			() -> try {
				s.transform.colorTransform = null;
				0;
			} catch (e:flash.errors.TypeError) e.errorID, 2007);
	}
}
