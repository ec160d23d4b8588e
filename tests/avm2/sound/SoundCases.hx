// The AS3 sound classes on the mixer, one case per run (the "case" movie
// parameter); sound-cases.mjs checks what each traces and the sound
// swf-run writes.
import flash.events.Event;
import flash.events.SampleDataEvent;
import flash.media.Sound;
import flash.media.SoundChannel;
import flash.media.SoundMixer;
import flash.media.SoundTransform;
import flash.utils.ByteArray;

// 4410 frames (100 ms) of level 10000, 44.1 kHz mono.
@:sound("tone.wav") class Tone extends Sound {}
// Half a second of a half-scale sine at 861.3 Hz, MP3 at 44.1 kHz.
@:sound("melody.mp3") class Melody extends Sound {}

class SoundCases {
  static var frame = 0;
  static var channel:SoundChannel;

  static function main() {
    var name:String = flash.Lib.current.loaderInfo.parameters.name;
    var cases:Map<String, Void->Void> = [
      "loops" => loops, "half" => half, "position" => position, "stop" => stop,
      "live" => live, "mixer" => mixer, "sine" => sine, "extract" => extract, "mp3" => mp3, "load" => load,
    ];
    if (!cases.exists(name)) throw "no case " + name;
    cases[name]();
  }

  // Runs f(frame) on each frame after the first.
  static function eachFrame(f:Int->Void) {
    flash.Lib.current.addEventListener(Event.ENTER_FRAME, function(_) f(++frame));
  }

  static function traceComplete(c:SoundChannel) {
    c.addEventListener(Event.SOUND_COMPLETE, function(_) trace("complete " + c.position));
  }

  static function loops() {
    var tone = new Tone();
    trace("length " + tone.length);
    traceComplete(tone.play(0, 2));
  }

  static function half() {
    new Tone().play(0, 0, new SoundTransform(0.5));
  }

  static function position() {
    channel = new Tone().play();
    traceComplete(channel);
    eachFrame(function(f) if (f <= 3) trace("position " + channel.position));
  }

  static function stop() {
    channel = new Tone().play(0, 5);
    traceComplete(channel);
    eachFrame(function(f) if (f == 1) channel.stop());
  }

  // Peaks of the last mix; the channel's transform changed as it plays.
  static function live() {
    channel = new Tone().play(0, 3);
    eachFrame(function(f) {
      if (f == 1) {
        trace("peaks " + Math.round(channel.leftPeak * 32768) + " " + Math.round(channel.rightPeak * 32768));
        channel.soundTransform = new SoundTransform(0.5);
      }
      if (f == 2) {
        var t = channel.soundTransform;
        t.pan = 1;
        channel.soundTransform = t;
        trace("transform " + t.volume + " " + t.leftToLeft + " " + t.rightToRight);
      }
    });
  }

  static function mixer() {
    SoundMixer.soundTransform = new SoundTransform(0.5);
    traceComplete(new Tone().play(0, 5));
    eachFrame(function(f) if (f == 2) SoundMixer.stopAll());
  }

  // 10 requests of 2048 frames of a sine at 10 spectrum bins (861.3 Hz),
  // half scale, then one of 1000 frames, the last.
  static function sine() {
    var sound = new Sound();
    var requests = 0;
    sound.addEventListener(SampleDataEvent.SAMPLE_DATA, function(e:SampleDataEvent) {
      if (requests < 3) trace("request at " + e.position);
      var frames = ++requests <= 10 ? 2048 : 1000;
      for (i in 0...frames) {
        var v = 0.5 * Math.sin(2 * Math.PI * 10 / 512 * (e.position + i));
        e.data.writeFloat(v);
        e.data.writeFloat(v);
      }
    });
    traceComplete(sound.play());
    eachFrame(function(f) if (f == 4) {
      var bytes = new ByteArray();
      SoundMixer.computeSpectrum(bytes, true);
      var best = 0, level = 0.0;
      for (bin in 0...256) {
        var v = bytes.readFloat();
        if (v > level) { level = v; best = bin; }
      }
      trace("spectrum " + bytes.length + " peak bin " + best);
    });
  }

  static function mp3() {
    var melody = new Melody();
    trace("length " + melody.length);
    trace("extract " + melody.extract(new ByteArray(), 100000));
    melody.play(0, 2);
  }

  // The same MP3 file loaded by URL (a file beside the movie), played once
  // loaded; a missing one fails.
  static function load() {
    var sound = new Sound();
    for (type in ["open", "id3", "complete"])
      sound.addEventListener(type, function(_) {
        trace(type + " " + sound.bytesLoaded + " " + sound.bytesTotal);
        if (type == "id3") trace("id3 " + sound.id3.songName + " " + sound.id3.artist);
        if (type == "complete") trace("length " + sound.length);
      });
    sound.load(new flash.net.URLRequest("melody.mp3"));
    sound.play(0, 2);
    var missing = new Sound();
    missing.addEventListener(flash.events.IOErrorEvent.IO_ERROR, function(_) trace("ioError"));
    missing.load(new flash.net.URLRequest("missing.mp3"));
  }

  static function extract() {
    var tone = new Tone();
    var bytes = new ByteArray();
    trace("extract " + tone.extract(bytes, 1000) + " " + bytes.length);
    bytes.position = 0;
    trace("first " + bytes.readFloat() + " " + bytes.readFloat());
    trace("extract " + tone.extract(bytes, 10000));
    trace("extract " + tone.extract(bytes, 100, 4400) + " " + bytes.length);
  }
}
