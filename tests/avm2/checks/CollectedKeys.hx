// Run with BRELVIN_GC_STRESS=1 (a collection at every loop back edge and
// call): what only the machine's own structures hold must survive
// collections inside a script.
import flash.utils.Dictionary;

class CollectedKeys {
	static function main() {
		// A Dictionary indexes a key that is not an object by the interned
		// string it reads as; nothing else holds that string.
		var d = new Dictionary();
		var keys:Array<Dynamic> = [13, 2.5, true, null, "made " + Std.random(1)];
		for (i in 0...keys.length) untyped d[keys[i]] = i;
		var found = [for (k in keys) untyped d[k]];
		Check.same("Dictionary keys of every kind after collections", found.join(","), "0,1,2,3,4");
		var ints = new haxe.ds.IntMap<Int>();
		for (i in 0...20) ints.set(i * 7, i);
		Check.same("IntMap keys after collections", [for (i in 0...20) ints.exists(i * 7) && !ints.exists(i * 7 + 1)].indexOf(false), -1);
	}
}
