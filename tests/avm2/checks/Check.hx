// Prints "ok NAME" or "FAIL NAME: got X, want Y" for each check; run-checks.mjs
// fails the test on any line that is not "ok".
class Check {
	public static function same(name:String, got:Dynamic, want:Dynamic) {
		var ok = Std.string(got) == Std.string(want);
		flash.Lib.trace(ok ? "ok " + name : "FAIL " + name + ": got " + Std.string(got) + ", want " + Std.string(want));
	}

	public static function run(name:String, f:() -> Dynamic, want:Dynamic) {
		try same(name, f(), want) catch (e:Dynamic) same(name, "exception " + Std.string(e), want);
	}
}
