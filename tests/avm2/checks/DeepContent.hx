// Built-ins that walk nested content, run on a 1 MiB native stack (the
// WebAssembly module's): a cycle is written empty or refused, nesting past
// the bound is a script error, never a crash.
import flash.display.Sprite;
import flash.utils.ByteArray;
import flash.xml.XML;

class DeepContent {
	static inline var DEEP = 100000;

	// The error's number, or "no error".
	static function errorOf(f:() -> Void):Dynamic {
		try {
			f();
			return "no error";
		} catch (e:Dynamic) {
			return untyped e.errorID;
		}
	}

	static function nestedArray(depth:Int):Array<Dynamic> {
		var a:Array<Dynamic> = [];
		for (i in 0...depth) a = [a];
		return a;
	}

	static function nestedObject(depth:Int):Dynamic {
		var o:Dynamic = {};
		for (i in 0...depth) o = {inner: o};
		return o;
	}

	static function nestedXml(depth:Int):XML {
		var root = new XML("<a/>");
		var cur = root;
		for (i in 0...depth) {
			var child = new XML("<a/>");
			cur.appendChild(child);
			cur = child;
		}
		return root;
	}

	static function main() {
		var json:Dynamic = untyped __global__["JSON"];
		Check.same("JSON.stringify nested 100,000 deep", errorOf(() -> json.stringify(nestedArray(DEEP))), 1023);
		Check.same("JSON.stringify of an object nested 100,000 deep", errorOf(() -> json.stringify(nestedObject(DEEP))), 1023);
		var text = [for (i in 0...DEEP) "["].join("") + [for (i in 0...DEEP) "]"].join("");
		Check.same("JSON.parse nested 100,000 deep", errorOf(() -> json.parse(text)), 1132);

		var self:Array<Dynamic> = [1];
		self.push(self);
		Check.same("join of an array holding itself", self.join(","), "1,");
		Check.same("toString of an array holding itself", untyped self.toString(), "1,");
		Check.same("sort of an array holding itself", errorOf(() -> (untyped self).sort()), "no error");
		Check.same("join nested 100,000 deep", errorOf(() -> nestedArray(DEEP).join(",")), 1023);

		var markup = [for (i in 0...DEEP) "<a>"].join("") + [for (i in 0...DEEP) "</a>"].join("");
		Check.same("XML text nested 100,000 deep", errorOf(() -> new XML(markup)), 1090);
		var deepXml = nestedXml(DEEP);
		Check.same("toXMLString of XML built 100,000 deep", errorOf(() -> deepXml.toXMLString()), 1023);
		Check.same("descendants of XML built 100,000 deep", errorOf(() -> deepXml.descendants("a")), 1023);
		Check.same("copy of XML built 100,000 deep", errorOf(() -> deepXml.copy()), 1023);
		var outer = new XML("<a/>"), inner = new XML("<b/>");
		outer.appendChild(inner);
		Check.same("appending an ancestor", errorOf(() -> inner.appendChild(outer)), 1118);
		Check.same("appending a node to itself", errorOf(() -> inner.appendChild(inner)), 1118);
		Check.same("toXMLString of a shallow tree", nestedXml(2).toXMLString(), "<a>\n  <a>\n    <a/>\n  </a>\n</a>");

		var bytes = new ByteArray();
		Check.same("writeObject nested 100,000 deep", errorOf(() -> bytes.writeObject(nestedObject(DEEP))), 1023);
		var ring:Dynamic = {name: "ring"};
		ring.next = {back: ring};
		var out = new ByteArray();
		out.writeObject(ring);
		out.position = 0;
		var back:Dynamic = out.readObject();
		Check.same("a cyclic object read back", back.next.back == back && back.name == "ring", true);
		// 100,000 empty objects each holding the next, as AMF3 writes them.
		var deepBytes = new ByteArray();
		for (i in 0...DEEP) {
			deepBytes.writeByte(0x0A);
			deepBytes.writeByte(0x0B); // dynamic, no sealed members
			deepBytes.writeByte(0x01); // anonymous
			deepBytes.writeByte(0x03); // the member "i"
			deepBytes.writeByte("i".code);
		}
		deepBytes.position = 0;
		Check.same("readObject nested 100,000 deep", errorOf(() -> deepBytes.readObject()), 2006);

		var top = new Sprite();
		flash.Lib.current.addChild(top);
		var cur = top;
		var levels = 0;
		var refused:Dynamic = "no error";
		try {
			for (i in 0...DEEP) {
				var child = new Sprite();
				child.graphics.beginFill(0xFF0000);
				child.graphics.drawRect(0, 0, 10, 10);
				cur.addChild(child);
				cur = child;
				levels++;
			}
		} catch (e:Dynamic) {
			refused = untyped e.errorID;
		}
		Check.same("addChild nested 100,000 deep", refused, 1023);
		Check.same("the chain made before the refusal", levels > 100 && levels < 1000, true);
		Check.same("width of the deep chain", top.width, 10);
		Check.same("hit test of the deep chain", top.hitTestPoint(5, 5, true), true);
		var heard = 0;
		top.addEventListener("deep", (_) -> heard++);
		cur.dispatchEvent(new flash.events.Event("deep", true));
		Check.same("an event bubbling up the deep chain", heard, 1);
	}
}
