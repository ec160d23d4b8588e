// The demo page's movie; drawn in full with the demo page.
class DemoMovie {
  static function main() {}
}
