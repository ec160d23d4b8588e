// Anonymous structures, Reflect, Dynamic access and Type.
typedef Point = {x:Int, y:Int};

class Holder {
  public var a:Int = 1;
  public var b:String = "two";
  public function new() {}
}

class Dynamics {
  static function main() {
    var p:Point = {x: 3, y: 4};
    trace(p.x * p.y);
    var d:Dynamic = {};
    d.name = "dyn";
    d.count = 2;
    d.count += 5;
    trace(d.name + " " + d.count + " " + Reflect.hasField(d, "name") + " " + Reflect.hasField(d, "missing"));
    Reflect.setField(d, "extra", [1, 2]);
    trace(Reflect.field(d, "extra")[1] + " " + Reflect.field(d, "nothing"));
    var fields = Reflect.fields(d);
    fields.sort(Reflect.compare);
    trace(fields.join(","));
    Reflect.deleteField(d, "name");
    trace(Reflect.hasField(d, "name"));
    var h = new Holder();
    trace(Reflect.field(h, "b") + " " + Reflect.getProperty(h, "a"));
    Reflect.setProperty(h, "a", 10);
    trace(h.a);
    var kinds:Array<Dynamic> = [1, 1.5, "s", true, null, h, p, function() {}];
    trace([for (k in kinds) Type.enumConstructor(Type.typeof(k))].join(" "));
    var inst = Type.createInstance(Holder, []);
    trace(inst.b + " " + Type.getClassName(Holder) + " " + (Type.resolveClass("Holder") == Holder));
    var fn:Dynamic = function(a:Int, b:Int) return a + b;
    trace(Reflect.isFunction(fn) + " " + Reflect.callMethod(null, fn, [2, 3]) + " " + Reflect.isObject(p));
    var copy = Reflect.copy(p);
    copy.x = 100;
    trace(p.x + " " + copy.x + " " + Reflect.compare(1, 2) + " " + Reflect.compare("b", "a"));
    var nested:Dynamic = {inner: {deep: {value: "found"}}};
    trace(nested.inner.deep.value);
    trace(Std.string(p.x) + " " + Std.string([p.x, p.y]));
  }
}
