// Closures, bound methods, recursion, higher-order functions.
class Adder {
  var base:Int;
  public function new(b:Int) base = b;
  public function add(x:Int):Int return base + x;
}

class Closures {
  static function makeCounter():Void->Int {
    var n = 0;
    return function() return ++n;
  }
  static function compose<A, B, C>(f:B->C, g:A->B):A->C return function(x) return f(g(x));
  static function fib(n:Int):Int return n < 2 ? n : fib(n - 1) + fib(n - 2);

  static function main() {
    var a = makeCounter(), b = makeCounter();
    trace(a() + " " + a() + " " + b() + " " + a());
    var fns = [];
    for (i in 0...4) fns.push(function() return i * i);
    trace([for (f in fns) f()].join(","));
    var add5 = new Adder(5).add;
    trace(add5(10));
    var inc = function(x:Int) return x + 1;
    var dbl = function(x:Int) return x * 2;
    trace(compose(inc, dbl)(5) + " " + compose(dbl, inc)(5));
    trace(fib(20));
    var total = 0;
    Lambda.iter([1, 2, 3, 4].map(function(x) return x * 3).filter(function(x) return x % 2 == 0), function(x) total += x);
    trace(total);
    var nested = function(x:Int) {
      var inner = function(y:Int) return function(z:Int) return x + y + z;
      return inner(x * 10);
    };
    trace(nested(1)(100));
    var bound = Reflect.makeVarArgs(function(args:Array<Dynamic>) return args.length);
    trace(bound(1, 2, 3));
    var f:Dynamic = Math.max;
    trace(Reflect.callMethod(null, f, [3, 9, 4]));
  }
}
