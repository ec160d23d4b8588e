// Throws past every handler: swf-run --strict must say so in its status.
class Uncaught {
	static function main() {
		throw "nobody catches this";
	}
}
