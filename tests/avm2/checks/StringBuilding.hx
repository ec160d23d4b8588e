// A frame script appending to one string 100,000 times: it finishes within
// the memory cap the test gives (256 MiB) with the right text.
class StringBuilding {
	static function main() {
		var s = "";
		for (i in 0...100000) s += "A";
		Check.same("appended length", s.length, 100000);
		Check.same("appended text", s.charAt(0) + s.charAt(99999) + s.indexOf("B"), "AA-1");
		var t = "";
		for (i in 0...70000) t = t + (i % 10);
		Check.same("digits appended", t.length + " " + t.substr(69990), "70000 0123456789");
	}
}
