import flash.external.ExternalInterface;

// Movie parameters and page callbacks: what the FLV shell and page script use.
class PageBridge extends flash.display.Sprite {
  static function main() {
    var params:Dynamic = flash.Lib.current.loaderInfo.parameters;
    trace("greeting " + params.greeting);
    trace("available " + ExternalInterface.available);
    if (ExternalInterface.available) {
      ExternalInterface.addCallback("twice", function(x:Float) return x * 2);
      ExternalInterface.addCallback("shout", function(s:String) return s.toUpperCase() + "!");
      trace("page says " + ExternalInterface.call("pageEcho", "hi", 3));
    }
  }
}
