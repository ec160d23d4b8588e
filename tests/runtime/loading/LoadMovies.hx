// Loads a movie, a picture, a missing file and the movie's bytes with
// Loader, one after another, tracing the events its LoaderInfo hears and
// what the content and the application domain offer once it is there.
import flash.display.*;
import flash.events.*;
import flash.net.*;
import flash.system.ApplicationDomain;
import flash.utils.ByteArray;

class LoadMovies {
  static var steps:Array<Void->Void> = [];
  static var keep:Array<Loader> = [];

  static function next() {
    if (steps.length > 0) steps.shift()();
  }

  static function watch(l:Loader, name:String, done:Loader->Void) {
    var heard = [];
    var info = l.contentLoaderInfo;
    var note = function(e:Event) {
      if (heard[heard.length - 1] != e.type) heard.push(e.type);
    };
    for (t in ["open", "progress", "httpStatus", "init"]) info.addEventListener(t, note);
    info.addEventListener("complete", function(e:Event) {
      note(e);
      flash.Lib.trace(name + " " + heard.join(","));
      done(l);
      next();
    });
    info.addEventListener("ioError", function(e:IOErrorEvent) {
      note(e);
      flash.Lib.trace(name + " " + heard.join(",") + " #" + e.errorID);
      next();
    });
  }

  static function load(name:String, url:String, done:Loader->Void) {
    steps.push(function() {
      var l = new Loader();
      keep.push(l);
      watch(l, name, done);
      l.load(new URLRequest(url));
    });
  }

  static function main() {
    load("movie", "LoadedChild.swf?who=child", function(l) {
      var info = l.contentLoaderInfo;
      var domain = ApplicationDomain.currentDomain;
      flash.Lib.trace("movie: " + Std.isOfType(l.content, MovieClip) + " " + (info.bytesLoaded == info.bytesTotal) + " " +
        info.url.substr(info.url.lastIndexOf("/") + 1) + " " + info.parameters.who + " " + (info.content == l.content) +
        " " + (info.loader == l) + " " + info.swfVersion);
      var greeter:Dynamic = Type.createInstance(domain.getDefinition("Greeter"), []);
      flash.Lib.trace("definition: " + greeter.hello() + " " + domain.hasDefinition("Greeter") + " " +
        domain.hasDefinition("NoSuchClass"));
      try {
        domain.getDefinition("NoSuchClass");
      } catch (e:Dynamic) {
        flash.Lib.trace("missing definition #" + e.errorID);
      }
    });
    load("picture", "pixel.png", function(l) {
      var b:Bitmap = cast l.content;
      flash.Lib.trace("picture: " + b.width + "x" + b.height + " " + StringTools.hex(b.bitmapData.getPixel(0, 0), 6) + " " +
        l.contentLoaderInfo.contentType);
    });
    load("missing", "missing.swf", function(l) flash.Lib.trace("missing loaded?"));
    steps.push(function() {
      var u = new URLLoader();
      u.dataFormat = URLLoaderDataFormat.BINARY;
      u.addEventListener("complete", function(_) {
        var l = new Loader();
        keep.push(l);
        watch(l, "bytes", function(l) flash.Lib.trace("bytes: " + Std.isOfType(l.content, MovieClip)));
        l.loadBytes(u.data);
      });
      u.load(new URLRequest("LoadedChild.swf"));
    });
    steps.push(function() flash.Lib.trace("done"));
    next();
  }
}
