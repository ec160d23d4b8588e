// EReg: matching, groups, replace, split, global and case-insensitive flags.
class Regexps {
  static function main() {
    var r = ~/(\d+)-(\d+)/;
    trace(r.match("call 555-1234 now") + " " + r.matched(0) + " " + r.matched(1) + " " + r.matched(2));
    trace(r.matchedLeft() + "|" + r.matchedRight());
    var p = r.matchedPos();
    trace(p.pos + " " + p.len);
    trace(~/o/g.replace("foo boo", "0") + " " + ~/o/.replace("foo boo", "0"));
    trace(~/(\w+)@(\w+)\.com/.replace("mail bob@example.com today", "$2 at $1"));
    trace(~/\s*,\s*/g.split("a , b,c ,  d").join("|"));
    trace(~/^abc$/i.match("ABC") + " " + ~/^abc$/.match("ABC") + " " + ~/a.c/.match("a\nc"));
    var words = ~/[a-z]+/g;
    var found = [];
    var s = "one two  three";
    while (words.match(s)) {
      found.push(words.matched(0));
      s = words.matchedRight();
    }
    trace(found.join(","));
    trace(~/(a|b)+c/.match("xxababcyy") + " " + ~/colou?r/.match("color") + " " + ~/x{2,3}/.match("axxb"));
    trace(~/\bcat\b/.match("concat") + " " + ~/\bcat\b/.match("a cat here"));
    trace(~/(\d{4})-(\d{2})/.map("dates 2020-01 and 1999-12", function(e) return e.matched(2) + "/" + e.matched(1)));
    var multi = ~/^x/m;
    trace(multi.match("a\nxb") + " " + ~/^x/.match("a\nxb"));
    trace(~/(?:ab)+/.replace("ababab-ab", "<>") + " " + ~/[^aeiou ]/g.replace("hello world", "*"));
    trace(~/(\w)\1/.match("abccd") + " " + ~/a*?b/.replace("aaab", "[$&]"));
    trace(~/é+/.match("caféé") + " " + EReg.escape("a.b*c"));
  }
}
