// Loads its companions one after another with URLLoader (text, binary,
// variables), URLStream and a missing file, tracing the events each hears
// (or that the player refused the load).
import flash.events.*;
import flash.net.*;
import flash.utils.ByteArray;

class LoadUrls {
  static var steps:Array<Void->Void> = [];

  static function next() {
    if (steps.length > 0) steps.shift()();
  }

  static function watch(d:EventDispatcher, name:String, done:Dynamic->Void) {
    var heard = [];
    var note = function(e:Event) {
      if (heard[heard.length - 1] != e.type) heard.push(e.type);
    };
    for (t in ["open", "progress", "httpStatus"]) d.addEventListener(t, note);
    d.addEventListener("complete", function(e:Event) {
      note(e);
      flash.Lib.trace(name + " " + heard.join(","));
      done(e.target);
      next();
    });
    var failed = function(e:ErrorEvent) {
      note(e);
      flash.Lib.trace(name + " " + heard.join(",") + " #" + e.errorID);
      next();
    };
    d.addEventListener("ioError", failed);
    d.addEventListener("securityError", failed);
  }

  static function load(name:String, format:String, url:String, done:Dynamic->Void) {
    steps.push(function() {
      var l = new URLLoader();
      l.dataFormat = cast format;
      watch(l, name, done);
      try {
        l.load(new URLRequest(url));
      } catch (e:Dynamic) {
        flash.Lib.trace(name + " refused #" + e.errorID);
        next();
      }
    });
  }

  static function main() {
    load("text", "text", "greeting.txt", function(l) flash.Lib.trace("text: " + l.data));
    load("binary", "binary", "greeting.txt", function(l) {
      var b:ByteArray = l.data;
      flash.Lib.trace("binary: " + b.length + " " + b.readUTFBytes(5) + " " + l.bytesLoaded + "/" + l.bytesTotal);
    });
    load("variables", "variables", "vars.txt?v=1", function(l) flash.Lib.trace("variables: " + l.data.a + " [" + l.data.b + "]"));
    load("missing", "text", "missing.txt", function(l) flash.Lib.trace("missing loaded?"));
    steps.push(function() {
      var s = new URLStream();
      watch(s, "stream", function(s) flash.Lib.trace("stream: " + s.bytesAvailable + " " + s.readUTFBytes(5)));
      try {
        s.load(new URLRequest("greeting.txt"));
      } catch (e:Dynamic) {
        flash.Lib.trace("stream refused #" + e.errorID);
        next();
      }
    });
    steps.push(function() {
      var v = new URLVariables("x=1%2B2&y=%26");
      v.z = "a b";
      flash.Lib.trace("URLVariables: " + v.x + " " + v.y + " " + v.z + " " + (v.toString().indexOf("z=a%20b") >= 0));
      try {
        new URLLoader().load(null);
      } catch (e:Dynamic) {
        flash.Lib.trace("null request: " + (e.errorID));
      }
      flash.Lib.trace("done");
    });
    next();
  }
}
