import flash.events.Event;
import flash.events.NetStatusEvent;
import flash.media.Video;
import flash.net.NetConnection;
import flash.net.NetStream;

// Plays the FLV of the movie parameter "url" and traces what a movie hears:
// the connections' and streams' status codes in order, the metadata, the
// first picture's size, and the time after a seek to the parameter "seek"
// (at the first full buffer). A missing file and an RTMP address fail.
class NetStreamCases {
  static var stream:NetStream;
  static var video:Video;
  static var seeked = false;
  static var pictureTold = false;

  static function say(line:String) {
    flash.Lib.trace(line);
  }

  static function main() {
    var p = flash.Lib.current.loaderInfo.parameters;
    var local = new NetConnection();
    local.addEventListener(NetStatusEvent.NET_STATUS, function(e) say("connection " + e.info.code));
    local.connect(null);
    var rtmp = new NetConnection();
    rtmp.addEventListener(NetStatusEvent.NET_STATUS, function(e) say("rtmp " + e.info.code + " " + e.info.level));
    rtmp.connect("rtmp://media.example/live");

    stream = new NetStream(local);
    stream.client = {onMetaData: function(m:Dynamic) {
      say("metadata duration " + Math.round(m.duration) + " size " + m.width + "x" + m.height +
        " keyframes " + (m.keyframes != null ? m.keyframes.times.length : 0));
    }};
    stream.addEventListener(NetStatusEvent.NET_STATUS, function(e) {
      var code:String = e.info.code;
      say("stream " + code);
      if (code == "NetStream.Buffer.Full" && p.seek != null && !seeked) {
        seeked = true;
        stream.seek(Std.parseFloat(p.seek));
      }
      if (code == "NetStream.Seek.Notify") say("seek time " + Math.round(stream.time * 10) / 10);
      if (code == "NetStream.Play.Stop")
        say("stop time " + Math.round(stream.time) + " loaded " + (stream.bytesLoaded == stream.bytesTotal));
    });
    video = new Video(160, 120);
    video.attachNetStream(stream);
    flash.Lib.current.addChild(video);
    flash.Lib.current.addEventListener(Event.ENTER_FRAME, function(_) {
      if (pictureTold || video.videoWidth == 0) return;
      pictureTold = true;
      say("picture " + video.videoWidth + "x" + video.videoHeight);
    });
    stream.play(p.url);

    var missing = new NetStream(local);
    missing.addEventListener(NetStatusEvent.NET_STATUS, function(e) say("missing " + e.info.code + " " + e.info.level));
    missing.play("no-such-file.flv");
  }
}
