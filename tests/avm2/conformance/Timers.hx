// Timers: haxe.Timer.delay and repeating timers, ordered by their delays.
class Timers {
  static function main() {
    var start = "start";
    haxe.Timer.delay(function() trace("after 120"), 120);
    haxe.Timer.delay(function() trace("after 30"), 30);
    var count = 0;
    var t = new haxe.Timer(40);
    t.run = function() {
      count++;
      trace("tick " + count);
      if (count == 2) t.stop();
    };
    haxe.Timer.delay(function() trace("after 200, ticks " + count), 200);
    trace(start);
  }
}
