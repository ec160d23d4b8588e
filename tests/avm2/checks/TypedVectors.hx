// Typed vectors: the compiler writes Vector.<T> names into the constant pool
// before the names they refer to, nested ones too; defaults and joins.
class TypedVectors {
	static var names:flash.Vector<String>;
	static var grid:flash.Vector<flash.Vector<Int>>;

	static function main() {
		names = new flash.Vector<String>();
		names.push("a");
		Check.same("a static Vector.<String> field loads", names.length, 1);
		grid = new flash.Vector<flash.Vector<Int>>();
		grid.push(new flash.Vector<Int>(2));
		Check.same("nested Vector.<Vector.<int>>", grid[0].length, 2);
		Check.same("new Vector.<Number>(3)[0]", new flash.Vector<Float>(3, true)[0], 0);
		Check.same("new Vector.<int>(1)[0]", new flash.Vector<Int>(1)[0], 0);
		Check.same("new Vector.<Boolean>(1)[0]", new flash.Vector<Bool>(1)[0], false);
		Check.same("new Vector.<*>(2).join", new flash.Vector<Dynamic>(2).join(","), "null,null");
		var any:Class<Dynamic> = cast flash.Vector.typeReference();
		Check.same("Vector.<String> is Vector.<*>", Std.isOfType(new flash.Vector<String>(), any), true);
		Check.same("Vector.<int> is not Vector.<*>", Std.isOfType(new flash.Vector<Int>(), any), false);
		Check.same("haxe.ds.Vector", new haxe.ds.Vector<String>(2).length, 2);
	}
}
