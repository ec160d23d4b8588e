// Plays an FLV file inside the runtime; completed with the video engine.
class FlvShell {
  static function main() {}
}
