// Enums with parameters, pattern matching, switch on values.
enum Expr {
  Num(v:Float);
  Add(a:Expr, b:Expr);
  Mul(a:Expr, b:Expr);
  Neg(e:Expr);
}

enum Color {
  Red;
  Green;
  Rgb(r:Int, g:Int, b:Int);
}

class Enums {
  static function eval(e:Expr):Float {
    return switch (e) {
      case Num(v): v;
      case Add(a, b): eval(a) + eval(b);
      case Mul(a, b): eval(a) * eval(b);
      case Neg(x): -eval(x);
    }
  }

  static function show(e:Expr):String {
    return switch (e) {
      case Num(v): Std.string(v);
      case Add(a, b): "(" + show(a) + " + " + show(b) + ")";
      case Mul(a, b): show(a) + " * " + show(b);
      case Neg(x): "-" + show(x);
    }
  }

  static function describe(c:Color):String {
    return switch (c) {
      case Red: "red";
      case Green: "green";
      case Rgb(255, 255, 255): "white";
      case Rgb(r, g, b) if (r == g && g == b): "grey " + r;
      case Rgb(r, _, _): "rgb starting " + r;
    }
  }

  static function main() {
    var e = Add(Num(2), Mul(Num(3), Neg(Num(4))));
    trace(show(e) + " = " + eval(e));
    for (c in [Red, Green, Rgb(255, 255, 255), Rgb(7, 7, 7), Rgb(1, 2, 3)]) trace(describe(c));
    trace(Type.enumIndex(Green) + " " + Type.enumConstructor(Rgb(1, 2, 3)) + " " + Type.enumParameters(Rgb(4, 5, 6)).join(","));
    trace(Type.enumEq(Rgb(1, 2, 3), Rgb(1, 2, 3)) + " " + Type.enumEq(Red, Green) + " " + (Red == Red));
    var code = 3;
    var name = switch (code) {
      case 1 | 2: "low";
      case 3: "three";
      default: "other";
    };
    trace(name);
    var s = "beta";
    trace(switch (s) { case "alpha": 1; case "beta": 2; default: 0; });
    trace(Std.string(Rgb(1, 2, 3)) + " " + Std.string(Red));
  }
}
