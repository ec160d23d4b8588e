import flash.events.Event;
import flash.events.NetStatusEvent;
import flash.external.ExternalInterface;
import flash.media.Video;
import flash.net.NetConnection;
import flash.net.NetStream;

// Plays an FLV address inside the runtime for the player's FLV engine: the
// movie parameter "url" at once, then whatever the page asks through the
// callbacks. The video fills the 640 × 360 stage, keeping its aspect.
class FlvShell {
  static inline var WIDTH = 640;
  static inline var HEIGHT = 360;

  var stream:NetStream;
  var video:Video;
  var duration = 0.0;
  var shownWidth = 0;
  var shownHeight = 0;

  static function main() {
    new FlvShell();
  }

  function new() {
    var connection = new NetConnection();
    connection.connect(null);
    stream = new NetStream(connection);
    stream.client = {onMetaData: onMetaData};
    stream.addEventListener(NetStatusEvent.NET_STATUS, onStatus);
    video = new Video(WIDTH, HEIGHT);
    video.smoothing = true;
    video.attachNetStream(stream);
    flash.Lib.current.addChild(video);
    video.addEventListener(Event.ENTER_FRAME, followPictureSize);
    if (ExternalInterface.available) {
      ExternalInterface.addCallback("toviLoad", load);
      ExternalInterface.addCallback("toviPlay", function() stream.resume());
      ExternalInterface.addCallback("toviPause", function() stream.pause());
      ExternalInterface.addCallback("toviSeek", function(seconds:Float) stream.seek(seconds));
      ExternalInterface.addCallback("toviTime", function() return stream.time);
      ExternalInterface.addCallback("toviDuration", function() return duration);
    }
    var url:String = Reflect.field(flash.Lib.current.loaderInfo.parameters, "url");
    load(url);
  }

  function load(url:String) {
    if (url == null || url == "") return;
    duration = 0;
    stream.play(url);
  }

  function onMetaData(info:Dynamic) {
    var seconds:Float = info.duration;
    if (!(seconds > 0)) return;
    duration = seconds;
    if (ExternalInterface.available) ExternalInterface.call("brelvinFlvMeta", seconds);
  }

  // The largest centred area of the picture's aspect inside the stage.
  function fit(width:Float, height:Float) {
    var scale = Math.min(WIDTH / width, HEIGHT / height);
    video.width = width * scale;
    video.height = height * scale;
    video.x = (WIDTH - video.width) / 2;
    video.y = (HEIGHT - video.height) / 2;
  }

  // The picture's own size decides the aspect (metadata may lack it or lie).
  function followPictureSize(_) {
    if (video.videoWidth == shownWidth && video.videoHeight == shownHeight) return;
    shownWidth = video.videoWidth;
    shownHeight = video.videoHeight;
    if (shownWidth > 0 && shownHeight > 0) fit(shownWidth, shownHeight);
  }

  // The page's FLV engine fails the item on a trace line naming an error.
  function onStatus(event:NetStatusEvent) {
    if (event.info.level == "error") flash.Lib.trace("FLV error: " + event.info.code);
  }
}
