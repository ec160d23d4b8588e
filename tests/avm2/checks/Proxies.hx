// flash.utils.Proxy: names the subclass does not declare reach its
// flash_proxy methods; declared ones do not; for-in runs its protocol.
import flash.utils.Proxy;

class Bag extends Proxy {
	public var declared = "own";
	public var log:Array<String> = [];
	var items:Map<String, Dynamic> = new Map();
	var keys:Array<String> = [];

	public function new() {
		super();
	}

	@:ns("http://www.adobe.com/2006/actionscript/flash/proxy") override function getProperty(name:Dynamic):Dynamic {
		log.push("get " + Std.string(name));
		return items.get(Std.string(name));
	}

	@:ns("http://www.adobe.com/2006/actionscript/flash/proxy") override function setProperty(name:Dynamic, value:Dynamic):Void {
		var key = Std.string(name);
		if (!items.exists(key)) keys.push(key);
		items.set(key, value);
	}

	@:ns("http://www.adobe.com/2006/actionscript/flash/proxy") override function hasProperty(name:Dynamic):Bool {
		return items.exists(Std.string(name));
	}

	@:ns("http://www.adobe.com/2006/actionscript/flash/proxy") override function deleteProperty(name:Dynamic):Bool {
		keys.remove(Std.string(name));
		return items.remove(Std.string(name));
	}

	@:ns("http://www.adobe.com/2006/actionscript/flash/proxy") override function callProperty(name:Dynamic, rest:haxe.extern.Rest<Dynamic>):Dynamic {
		return Std.string(name) + "(" + [for (a in rest) Std.string(a)].join(",") + ")";
	}

	@:ns("http://www.adobe.com/2006/actionscript/flash/proxy") override function nextNameIndex(index:Int):Int {
		return index < keys.length ? index + 1 : 0;
	}

	@:ns("http://www.adobe.com/2006/actionscript/flash/proxy") override function nextName(index:Int):String {
		return keys[index - 1];
	}

	@:ns("http://www.adobe.com/2006/actionscript/flash/proxy") override function nextValue(index:Int):Dynamic {
		return items.get(keys[index - 1]);
	}
}

class Bare extends Proxy {
	public function new() {
		super();
	}
}

class Proxies {
	static function main() {
		var b:Dynamic = new Bag();
		b.colour = "red";
		b.size = 3;
		Check.same("an undeclared name is stored through setProperty and read through getProperty", b.colour, "red");
		Check.same("getProperty gets the name", b.log[0], "get colour");
		Check.same("a declared property is the class's own", [b.declared, b.log.length], "[own,1]");
		Check.same("'in' asks hasProperty", [untyped __in__("size", b), untyped __in__("weight", b)], "[true,false]");
		Check.same("a call goes to callProperty with its arguments", b.grow(1, "x"), "grow(1,x)");
		Check.same("delete asks deleteProperty", [untyped __delete__(b, "size"), untyped __in__("size", b)], "[true,false]");
		b.shape = "round";
		var names:Array<String> = untyped __keys__(b);
		Check.same("for-in follows nextNameIndex and nextName", names.join(","), "colour,shape");
		var values:Array<Dynamic> = untyped __foreach__(b);
		Check.same("for each follows nextValue", values.join(","), "red,round");
		var bare:Dynamic = new Bare();
		Check.run("a method not overridden throws #2088", () -> try bare.anything catch (e:flash.errors.Error) e.errorID, 2088);
	}
}
