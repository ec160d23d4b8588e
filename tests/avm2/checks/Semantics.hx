// Language and library details where the machine once differed.

// String as a compiler that binds early sees it: its statics in the AS3
// namespace.
@:native("String") extern class As3String {
	@:ns("http://adobe.com/AS3/2006/builtin") static function fromCharCode(code:Int):String;
}
interface Shape {
	function area():Float;
}

class Square implements Shape {
	public function new() {}

	public function area() return 1.0;
}

class Counter {
	public function new() {}

	public function add() {}

	public static function make() return new Counter();
}

class Scaled extends flash.geom.Matrix {
	public function new() super(2, 0, 0, 2);
}

class Semantics {
	static function nested():String return new flash.errors.Error("deep").getStackTrace();

	static function main() {
		Check.run("Reflect.field on a String", () -> Reflect.field("foo", "length"), 3);
		Check.run("String.AS3::fromCharCode", () -> As3String.fromCharCode(65), "A");
		Check.run("'length' in a String", () -> untyped __in__("length", "foo"), true);
		Check.run("'x' in null throws", () -> try untyped __in__("x", null) catch (e:flash.errors.TypeError) e.errorID, 1009);
		var c = new Counter();
		Check.same("a method closure equals itself", Reflect.compareMethods(c.add, c.add), true);
		Check.same("closures over two receivers differ", Reflect.compareMethods(c.add, new Counter().add), false);
		Check.same("a static method equals itself", Reflect.compareMethods(Counter.make, Counter.make), true);
		Check.same("String.fromCharCode equals itself", Reflect.compareMethods(String.fromCharCode, String.fromCharCode), true);
		var map = new haxe.ds.ObjectMap<Counter, Int>();
		for (i in 0...5) map.set(new Counter(), i);
		map.clear(); // deletes each key while enumerating the Dictionary under it
		Check.same("a Dictionary emptied while enumerated", [for (k in map.keys()) k].length, 0);
		var stack = nested().split("\n");
		Check.same("a stack trace has its frames", stack.length >= 3, true);
		Check.same("the innermost frame is the method", stack[1].indexOf("nested") >= 0, true);
		Check.same("an interface's methods", Type.getInstanceFields(Shape).indexOf("area") >= 0, true);
		Check.run("a subclass of Matrix", () -> new Scaled().a, 2);
		var bytes = new flash.utils.ByteArray();
		for (i in 0...200) bytes.writeUTFBytes("compress me ");
		var plain = bytes.length;
		bytes.compress();
		Check.same("compress makes repeated text smaller", bytes.length < plain / 4, true);
		bytes.uncompress();
		Check.same("uncompress gives the text back", bytes.length == plain && bytes.toString().substr(0, 12) == "compress me ", true);
	}
}
