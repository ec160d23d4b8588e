// Classes, interfaces, inheritance, super calls, statics, properties.
interface Shape {
  function area():Float;
  function name():String;
}

class Rect implements Shape {
  public var w:Float;
  public var h:Float;
  public static var made = 0;
  public function new(w:Float, h:Float) {
    this.w = w;
    this.h = h;
    made++;
  }
  public function area():Float return w * h;
  public function name():String return "rect";
  public function describe():String return name() + " " + area();
}

class Square extends Rect {
  public function new(s:Float) super(s, s);
  override public function name():String return "square(" + super.name() + ")";
}

class Counter {
  var count = 0;
  public var value(get, set):Int;
  function get_value() return count * 10;
  function set_value(v:Int) {
    count = v;
    return v;
  }
  public function new() {}
}

class Base {
  public function new() trace("Base.new");
  public function hello(x:Int):String return "base " + x;
}
class Middle extends Base {
  public function new() {
    trace("Middle.new before");
    super();
    trace("Middle.new after");
  }
  override public function hello(x:Int):String return "middle(" + super.hello(x + 1) + ")";
}
class Leaf extends Middle {
  override public function hello(x:Int):String return "leaf(" + super.hello(x * 2) + ")";
}

class Classes {
  static function main() {
    var shapes:Array<Shape> = [new Rect(2, 3), new Square(4), new Rect(0.5, 0.25)];
    for (s in shapes) trace(s.name() + " " + s.area());
    trace(cast(shapes[1], Rect).describe());
    trace("made " + Rect.made);
    trace(Std.isOfType(shapes[1], Rect) + " " + Std.isOfType(shapes[0], Square) + " " + Std.isOfType(shapes[2], Shape));
    var c = new Counter();
    c.value = 7;
    trace(c.value);
    c.value += 1;
    trace(c.value);
    trace(new Leaf().hello(3));
    trace(Type.getClassName(Type.getClass(new Square(1))));
    var sq:Rect = new Square(2);
    trace(Std.downcast(sq, Square) != null);
    trace(Std.downcast(new Rect(1, 1), Square) == null);
  }
}
