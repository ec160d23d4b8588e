// Run-time type information: Type and Std over classes, instances and values.
class Animal {
  public var name:String;
  public var legs(get, never):Int;
  public static var count = 0;
  public function new(n:String) {
    name = n;
    count++;
  }
  function get_legs() return 4;
  public function speak():String return name + " makes a sound";
  public static function create(n:String) return new Animal(n);
}

class Bird extends Animal {
  public var wings = 2;
  override function get_legs() return 2;
  override public function speak():String return name + " sings";
}

class Types {
  static function sorted(a:Array<String>) {
    a.sort(Reflect.compare);
    return a.join(",");
  }

  static function main() {
    var b = new Bird("robin");
    trace(b.speak() + " " + b.legs + " " + b.wings + " " + Animal.count);
    trace(Type.getClassName(Type.getSuperClass(Bird)) + " " + (Type.getSuperClass(Animal) == null));
    trace(sorted(Type.getInstanceFields(Bird).filter(function(f) return f != "get_legs")));
    trace(sorted(Type.getClassFields(Animal)));
    trace(Std.isOfType(b, Animal) + " " + Std.isOfType(b, Bird) + " " + Std.isOfType(new Animal("x"), Bird));
    trace(Std.isOfType(3, Int) + " " + Std.isOfType(3.5, Int) + " " + Std.isOfType(3, Float) + " " + Std.isOfType("s", String) + " " + Std.isOfType(true, Bool) + " " + Std.isOfType([], Array));
    var made:Animal = Type.createInstance(Bird, ["owl"]);
    trace(made.speak() + " " + Type.getClassName(Type.getClass(made)));
    var empty:Bird = Type.createEmptyInstance(Bird);
    trace((empty.name == null) + " " + Animal.count);
    var f = Reflect.field(b, "speak");
    trace(Reflect.callMethod(b, f, []));
    trace(Type.enumConstructor(Type.typeof(b)) + " " + Type.enumConstructor(Type.typeof(Bird)) + " " + Type.enumConstructor(Type.typeof(Animal.create)));
  }
}
