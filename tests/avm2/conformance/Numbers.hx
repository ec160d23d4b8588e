// Integer and floating point edge cases.
class Numbers {
  static function main() {
    var big = 2147483647;
    trace(big + " " + (big - 1) + " " + (-big - 1));
    trace((7 >> 1) + " " + (-7 >> 1) + " " + (-7 >>> 28) + " " + (1 << 31) + " " + (0xFF ^ 0x0F) + " " + (~5));
    trace(Std.int(3.99) + " " + Std.int(-3.99) + " " + Std.int(1e10 % 4294967296.0) + " " + (7 % 3) + " " + (-7 % 3));
    trace(10 / 4 + " " + 1 / 3 + " " + 2 / 3 + " " + 0.1 + 0.2);
    trace((0.1 + 0.2) + " " + 1e21 + " " + 1e-7 + " " + 123456789012345680000.0 + " " + 1.5e-5);
    trace(Math.NaN + " " + Math.POSITIVE_INFINITY + " " + Math.NEGATIVE_INFINITY + " " + (0.0 / 0.0 == 0.0 / 0.0));
    trace(Math.isNaN(Math.sqrt(-1)) + " " + Math.isFinite(1 / 0) + " " + Math.floor(-1.5) + " " + Math.ceil(-1.5) + " " + Math.round(-1.5) + " " + Math.round(2.5));
    trace(Math.abs(-3) + " " + Math.max(1, 2.5) + " " + Math.min(-0.5, 3) + " " + Math.pow(2, 10) + " " + Math.pow(2, 0.5));
    trace(Math.sin(0) + " " + Math.cos(0) + " " + Math.atan2(1, 1) * 4 + " " + Math.exp(1) + " " + Math.log(Math.exp(2)));
    trace(5e-324 + " " + 1.7976931348623157e308 + " " + 4.35 * 100 + " " + 1.005 * 1000);
    trace(100000000000000000000.0 + " " + 0.000001 + " " + 0.0000001 + " " + -0.0 + " " + 255 / 256);
    var f:Float = 3;
    trace(f + " " + (f / 2) + " " + Std.string(f * 1.0) + " " + (1.0 * 2));
    trace(Std.int(-0.5) + " " + Math.floor(0.5) + " " + (3 * 1.1) + " " + (12.34 - 12));
    var i = 0;
    i += 5;
    i *= 3;
    i -= 20;
    trace(i + " " + (i++) + " " + (++i) + " " + (i--) + " " + i);
    trace((5 & 3) + " " + (5 | 3) + " " + (-(1 << 30) * 2));
    trace(Std.string(1 / 7) + " " + (22 / 7) + " " + 9007199254740993.0 + " " + 1e300 * 1e10);
  }
}
